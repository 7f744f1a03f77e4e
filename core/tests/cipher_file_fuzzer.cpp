// libFuzzer target: any bytes as a cipher file, through the reader, the
// naming rules and the payload stream of the real decoding path, over the
// virtual disk. Every input must end in a data file or a clean error.
#include <cstdint>
#include <string>
#include <vector>

#include "core/decode_cipher_file.h"
#include "core/tests/memory_disk.h"
#include "core/text_encoding.h"
#include "core/utf8.h"

namespace {

using namespace cod;

// Names in ASCII as it is, every other byte refused: the host's code page
// tables are no part of what is fuzzed, the checks of the converted name are.
// The password in Latin-1, so that its key byte may be any that the stub can
// take.
struct FuzzEncoding : TextEncoding {
  std::optional<std::vector<uint8_t>> utf8_to_cp932(std::string_view text) override {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < text.size(); ++i) {
      const uint8_t lead = uint8_t(text[i]);
      if (lead < 0x80) {
        out.push_back(lead);
      } else if ((lead & 0xFE) == 0xC2 && i + 1 < text.size()) {
        out.push_back(uint8_t((lead & 1) << 6 | (uint8_t(text[++i]) & 0x3F)));
      } else {
        return std::nullopt;
      }
    }
    return out;
  }
  std::optional<std::string> cp932_to_utf8(std::span<const uint8_t> bytes) override {
    for (const uint8_t b : bytes) {
      if (b >= 0x80) return std::nullopt;
    }
    return std::string(bytes.begin(), bytes.end());
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  test_support::MemoryDisk disk;
  disk.files["IN.COD"] = std::vector<uint8_t>(data, data + size);
  FuzzEncoding encoding;
  DecodeObserver observer;
  // The password's second byte keys the name: take it from the input so
  // that names vary too. Bytes up to 0x20 end the password: they never key.
  const uint8_t key = size > 8 && data[size / 2] > 0x20 ? data[size / 2] : 'x';
  const std::string typed = "p" + utf8_of(key) + "w";
  const StubKeyResult stub = make_stub_key(typed, encoding);
  if (!stub.key) __builtin_trap();
  const DecodeRequest request{.key = *stub.key,
                              .directory = {},
                              .output_file = std::nullopt,
                              .replace = false,
                              .written_before = {},
                              .threads = 1};
  const DecodeOutcome outcome = decode_cipher_file("IN.COD", request, disk, encoding, observer);
  const bool written = outcome.status == DecodeStatus::kWritten;
  if (written && disk.files.size() != 2) __builtin_trap();
  if (!written && disk.files.size() != 1) __builtin_trap();
  if (!disk.pending.empty()) __builtin_trap();
  return 0;
}

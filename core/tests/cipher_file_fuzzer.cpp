// libFuzzer target: any bytes as a cipher file, through the reader, the
// naming rules and the payload stream of the real decoding path, over the
// virtual disk. Every input must end in a data file or a clean error.
#include <cstdint>
#include <string>
#include <vector>

#include "core/decode_cipher_file.h"
#include "core/tests/memory_disk.h"
#include "core/text_encoding.h"

namespace {

using namespace cod;

// ASCII as it is, every other byte refused: the host's code page tables are
// no part of what is fuzzed, the checks of the converted name are.
struct AsciiEncoding : TextEncoding {
  std::optional<std::vector<uint8_t>> utf8_to_cp932(std::string_view text) override {
    return std::vector<uint8_t>(text.begin(), text.end());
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
  testing::MemoryDisk disk;
  disk.files["IN.COD"] = std::vector<uint8_t>(data, data + size);
  AsciiEncoding encoding;
  DecodeObserver observer;
  // The password's second byte keys the name: take it from the input so
  // that names vary too.
  const uint8_t key = size > 8 ? data[size / 2] : 'x';
  const DecodeRequest request{{'p', key, 'w'}, "", std::nullopt, false};
  const DecodeOutcome outcome = decode_cipher_file("IN.COD", request, disk, encoding, observer);
  const bool written = outcome.status == DecodeStatus::kWritten;
  if (written && disk.files.size() != 2) __builtin_trap();
  if (!written && disk.files.size() != 1) __builtin_trap();
  if (!disk.pending.empty()) __builtin_trap();
  return 0;
}

#include "core/cipher_file_reader.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/tests/fake_stub.h"
#include "core/tests/memory_disk.h"
#include "tests/tools/cipher_file_builder.h"

namespace cod {
namespace {

using fixture::Bytes;

// With the default fake stub of 631 bytes (a 32-byte header and a 599-byte image) and 40 bytes of
// payload, the file has 671 bytes. Several cases below count on these sizes, so a change to the
// stub or to the default payload changes their meaning.
Bytes cipher_file(const Bytes& stub, size_t payload = 40) {
  Bytes data(payload);
  for (size_t i = 0; i < payload; ++i) data[i] = uint8_t(i * 7);
  return fixture::build_cipher_file(stub, {"DATA", fixture::to_bytes("pw"), data, {}});
}

// The check gets only the first bytes of the file, at most kLayoutWindow, and the true file size
// beside them, so it can judge an offset that lies past the window.
CipherLayout layout_of(const Bytes& file) {
  const size_t window = std::min(file.size(), kLayoutWindow);
  return check_layout(std::span(file).first(window), file.size());
}

// Low byte first, as MZ headers store their words: 700 is 0x02BC and becomes BC 02. Both bytes
// must already lie inside the file.
void set_word(Bytes& file, size_t at, uint16_t value) {
  file[at] = uint8_t(value);
  file[at + 1] = uint8_t(value >> 8);
}

constexpr size_t kImage = 0x20;  // image start of the usual stub
constexpr size_t kPayloadOffsetField = kImage + 0x02;

struct BadFile {
  const char* what;
  std::function<void(Bytes&)> spoil;
  const char* message;
};

TEST(CheckLayout, NamesWhatIsWrong) {
  const BadFile cases[] = {
      {"empty", [](Bytes& f) { f.clear(); }, "truncated inside the MZ header"},
      {"other program", [](Bytes& f) { f[0] = 'P'; }, "no MZ signature"},
      {"cut in the header", [](Bytes& f) { f.resize(20); }, "truncated inside the MZ header"},
      {"no pages", [](Bytes& f) { set_word(f, 0x04, 0); }, "gives no image length"},
      {"last page too long", [](Bytes& f) { set_word(f, 0x02, 512); }, "gives no image length"},
      {"header of 16 bytes", [](Bytes& f) { set_word(f, 0x08, 1); }, "MZ header is too small"},
      {"program past 64 KiB", [](Bytes& f) { set_word(f, 0x04, 129); }, "beyond 64 KiB"},
      {"image without room for the block",
       [](Bytes& f) { set_word(f, 0x04, 1), set_word(f, 0x02, 0x50); }, "too small for a stub"},
      {"cut in the data block", [](Bytes& f) { f.resize(kImage + 0x30); },
       "truncated inside the stub data block"},
      {"no jump", [](Bytes& f) { f[kImage + 1] = 0x51; }, "no jump"},
      {"other extension", [](Bytes& f) { f[kImage + 0x0D] = 'K'; }, "no \".kvn\" name"},
      {"name not ended", [](Bytes& f) { f[kImage + 0x10] = ' '; }, "no \".kvn\" name"},
      {"payload inside the block", [](Bytes& f) { set_word(f, kPayloadOffsetField, 0x70); },
       "payload offset 112 lies inside the stub"},
      {"cut in the stub code", [](Bytes& f) { f.resize(600); }, "truncated inside the stub: 600"},
      {"payload beyond the end", [](Bytes& f) { set_word(f, kPayloadOffsetField, 700); },
       "payload offset 700 lies beyond the end of the file (671 bytes)"},
  };
  for (const BadFile& c : cases) {
    Bytes file = cipher_file(test_support::fake_stub());
    c.spoil(file);
    try {
      layout_of(file);
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const FormatError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
          << c.what << ": " << e.what();
    }
  }
}

TEST(CheckLayout, ReadsImageAndPayloadOffsetOfAnyStubBuild) {
  struct Shape {
    uint32_t image;
    uint16_t header_paragraphs;
    std::optional<uint16_t> payload_offset;
  } shapes[] = {{599, 2, {}},  {520, 2, {}},  {4000, 4, {}},
                {599, 2, 700}, {0x52, 2, {}}, {0xFFFF - 0x40, 4, {}}};
  for (const Shape& s : shapes) {
    const Bytes stub = test_support::fake_stub(s.image, s.header_paragraphs);
    Bytes data(800, 'd');
    Bytes file =
        fixture::build_cipher_file(stub, {"NAME", fixture::to_bytes("pw"), data, s.payload_offset});
    if (s.payload_offset)
      file.insert(file.begin() + stub.size(), *s.payload_offset - stub.size(), 0);
    const CipherLayout layout = layout_of(file);
    EXPECT_EQ(layout.image_start, s.header_paragraphs * 16u);
    EXPECT_EQ(layout.image_end, stub.size());
    EXPECT_EQ(layout.payload_offset, s.payload_offset.value_or(uint16_t(stub.size())));
  }
}

TEST(CipherFileReader, HandsOutThePayloadFromItsOffsetToTheEnd) {
  // Past the 64 KiB read for the layout, so both sources of bytes are used.
  const Bytes stub = test_support::fake_stub();
  Bytes file = cipher_file(stub, 100'000);
  auto disk = std::make_unique<test_support::MemoryDisk>();
  disk->files["F"] = file;
  CipherFileReader reader(disk->open_input("F"), "F");
  EXPECT_EQ(reader.payload_size(), 100'000u);
  Bytes payload, piece(7000);
  while (const size_t n = reader.read_payload(piece))
    payload.insert(payload.end(), piece.begin(), piece.begin() + n);
  EXPECT_EQ(payload, Bytes(file.begin() + stub.size(), file.end()));
}

}  // namespace
}  // namespace cod

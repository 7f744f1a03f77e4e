// Writes a few valid cipher files of different shapes into a folder, as the
// fuzzer's starting corpus: from random bytes alone it would rarely get
// past the MZ header and the data block's fixed fields.
#include <cstdio>
#include <filesystem>

#include "core/tests/fake_stub.h"
#include "tests/tools/cipher_file_builder.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: make_fuzz_seeds DIR\n", stderr);
    return 2;
  }
  using namespace cod::fixture;
  const std::filesystem::path dir = argv[1];
  std::filesystem::create_directories(dir);
  struct Seed {
    uint32_t image;
    uint16_t header_paragraphs;
    size_t payload;
  } seeds[] = {{599, 2, 0}, {599, 2, 40}, {0x52, 2, 9}, {700, 4, 1100}};
  int n = 0;
  for (const Seed& s : seeds) {
    Bytes data(s.payload, 'd');
    const Bytes file = build_cipher_file(cod::test_support::fake_stub(s.image, s.header_paragraphs),
                                         {"SEED", to_bytes("pw"), data, {}});
    write_file(dir / ("seed" + std::to_string(++n) + ".cod"), file);
  }
  return 0;
}

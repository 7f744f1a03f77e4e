// codbuild: makes a cipher file for tests and demonstrations.
//   codbuild --stub codstub.exe --name NAME --password PW --data FILE
//            [--payload-offset N] -o OUT.cod
// The password is taken as the bytes of the argument.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "tests/tools/cipher_file_builder.h"

namespace {

[[noreturn]] void usage() {
  std::fputs(
      "usage: codbuild --stub STUB --name NAME --password PW --data FILE"
      " [--payload-offset N] -o OUT\n",
      stderr);
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace cod::fixture;
  std::string stub, data, out;
  CipherFileContents contents;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) usage();
    const std::string value = argv[++i];
    if (arg == "--stub") {
      stub = value;
    } else if (arg == "--name") {
      contents.base_name = value;
    } else if (arg == "--password") {
      contents.password = to_bytes(value);
    } else if (arg == "--data") {
      data = value;
    } else if (arg == "--payload-offset") {
      contents.payload_offset = uint16_t(std::stoul(value, nullptr, 0));
    } else if (arg == "-o") {
      out = value;
    } else {
      usage();
    }
  }
  if (stub.empty() || data.empty() || out.empty() || contents.base_name.empty()) usage();
  try {
    contents.data = read_file(data);
    write_file(out, build_cipher_file(read_file(stub), contents));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "codbuild: %s\n", e.what());
    return 1;
  }
  return 0;
}

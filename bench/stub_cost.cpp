// Prints what the DOS stub costs: its image size, and the instructions it
// executes per payload byte, counted in the emulator harness on the real
// program. A report, not a test.
#include <cstdio>

#include "tests/harness/dos_emulator.h"
#include "tests/tools/cipher_file_builder.h"

namespace {

using cod::fixture::Bytes;

uint64_t instructions_for(const Bytes& stub, size_t data_size) {
  const Bytes data(data_size, 0x5A);
  const Bytes file = cod::fixture::build_cipher_file(
      stub, {"BENCH", cod::fixture::to_bytes("Tsukimi8"), data, std::nullopt});
  cod::harness::DosDisk disk;
  disk.files["CIPHER.EXE"] = file;
  cod::harness::ProgramRun run;
  run.program = file;
  run.tail = cod::fixture::to_bytes(" Tsukimi8");
  const cod::harness::RunResult r = cod::harness::run_program(run, disk);
  if (r.exit_code != 0 || !r.violations.empty()) {
    std::fprintf(stderr, "the stub failed on a %zu-byte payload\n", data_size);
    return 0;
  }
  return r.instructions;
}

}  // namespace

int main() {
  const Bytes stub = cod::fixture::read_file(COD_STUB_EXE);
  const size_t image = stub.size() - 32;
  std::printf("codstub.exe: %zu bytes, image %zu bytes (stub in use: 599; one-page goal: 480)\n",
              stub.size(), image);

  constexpr size_t kSmall = 7 + 1024, kLarge = 7 + 1024 * 257;
  const uint64_t small = instructions_for(stub, kSmall);
  const uint64_t large = instructions_for(stub, kLarge);
  if (small == 0 || large == 0) return 1;
  std::printf("instructions: %llu for the run with a 1 KiB body, %.2f per further payload byte\n",
              static_cast<unsigned long long>(small),
              double(large - small) / double(kLarge - kSmall));
  return 0;
}

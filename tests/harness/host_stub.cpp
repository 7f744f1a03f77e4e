#include "tests/harness/host_stub.h"

#include <cstring>
#include <string_view>

#include "format/data_block.h"
#include "format/mz_header.h"
#include "stub/stub_run.h"

namespace cod::harness {
namespace {

constexpr uint16_t kEnvSegment = 0x0100;

// The Dos of the run logic, over DosServices. Reads outside the PSP and the
// environment are reported like the emulator reports them.
struct FakeDos {
  using BytePtr = uint8_t*;
  using ByteCursor = uint8_t*;

  DosServices& dos;
  const Bytes& psp;
  const Bytes& env;
  RunResult& result;
  bool psp_selected = false;
  bool env_selected = false;

  void violation(const char* what) {
    if (result.violations.size() < 20) result.violations.emplace_back(what);
  }

  void select_psp() { psp_selected = true; }
  uint8_t psp_at(uint16_t offset) {
    if (!psp_selected || offset >= psp.size()) {
      violation("read outside the PSP");
      return 0;
    }
    return psp[offset];
  }
  uint8_t psp_next(uint16_t& offset) { return psp_at(offset++); }
  uint16_t psp_word(uint16_t offset) {
    return uint16_t(psp_at(offset) | psp_at(uint16_t(offset + 1)) << 8);
  }
  void select_env(uint16_t segment) {
    if (segment != kEnvSegment) violation("not the environment's segment");
    env_selected = true;
  }
  uint8_t env_next(uint16_t& offset) {
    if (!env_selected || offset >= env.size()) {
      violation("read outside the environment");
      return 0;
    }
    return env[offset++];
  }

  // Up to the '$', NULs included, as DOS prints the prompt field.
  void print(const char* text) {
    size_t n = 0;
    while (text[n] != '$') ++n;
    dos.print(std::string_view(text, n));
  }
  static bool take(const DosResult& r, uint16_t& value) {
    value = uint16_t(r.value);
    return r.ok;
  }
  bool open_read(const char* path, uint16_t& handle) { return take(dos.open(path, 0), handle); }
  bool create(const char* name, uint16_t& handle) { return take(dos.create(name), handle); }
  bool seek(uint16_t handle, uint16_t offset) { return dos.seek(handle, 0, offset).ok; }
  bool read(uint16_t handle, uint8_t* buffer, uint16_t count, uint16_t& got) {
    return take(dos.read(handle, count, buffer), got);
  }
  bool write(uint16_t handle, const uint8_t* buffer, uint16_t count, uint16_t& put) {
    return take(dos.write(handle, buffer, count), put);
  }
  void close(uint16_t handle) { dos.close(handle); }

  // The real program ends in DOS here; the fake unwinds back to the runner.
  struct Exit {
    uint8_t code;
  };
  [[noreturn]] void fail(const char* text) {
    print(text);
    throw Exit{1};
  }
  [[noreturn]] void finish(const char* text) {
    print(text);
    throw Exit{0};
  }
};

}  // namespace

RunResult run_stub_on_host(const ProgramRun& run, DosDisk& disk, const Faults& faults) {
  RunResult result;
  DosServices services(disk, faults);
  const Bytes psp = make_psp(run, kEnvSegment);
  const Bytes env = make_environment(run);

  // The data block as loaded from the program's image; the work area holds
  // junk, as memory that DOS hands over does.
  const size_t image = size_t(word_at(run.program, kMzHeaderParagraphs)) * kMzParagraphSize;
  StubDataBlock block;
  std::memcpy(&block, run.program.data() + image + kDataBlockOffset, sizeof block);
  StubWork work;
  std::memset(&work, 0xCC, sizeof work);

  FakeDos dos{services, psp, env, result};
  try {
    run_stub(dos, block, work);
  } catch (const FakeDos::Exit& exit) {
    result.exit_code = exit.code;
  }
  result.output = services.output();
  result.open_modes = services.open_modes();
  return result;
}

}  // namespace cod::harness

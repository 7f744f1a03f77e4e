// What DOS builds for a program it starts: the program segment prefix with
// the command tail, and the environment block with the program's full path.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/harness/dos_services.h"

namespace cod::harness {

struct ProgramRun {
  Bytes program;                        // the whole MZ file
  std::string path = "C:\\CIPHER.EXE";  // its full path behind the environment
  // The command tail as it stands at PSP:81h. DOS ends it with CR; without
  // `closing_cr` all 127 bytes are the tail's and no CR follows.
  Bytes tail;
  bool closing_cr = true;
  std::vector<std::string> environment = {"COMSPEC=C:\\COMMAND.COM", "PATH=C:\\DOS"};
};

struct RunResult {
  Bytes output;                         // bytes written to standard output
  int exit_code = -1;                   // -1: the program never exited
  std::vector<std::string> violations;  // broken memory rules, unexpected calls
  uint64_t instructions = 0;            // instructions executed (emulator only)
  std::vector<uint8_t> open_modes;      // access modes of the file opens
};

// 256 bytes: INT 20h, top of memory, the environment segment, the tail.
Bytes make_psp(const ProgramRun& run, uint16_t env_segment);

// Strings, an empty string, a count word of 1, the full path.
Bytes make_environment(const ProgramRun& run);

inline uint16_t word_at(const Bytes& b, size_t offset) {
  return uint16_t(b[offset] | b[offset + 1] << 8);
}

}  // namespace cod::harness

// Which way the execute button goes. Only 32-bit x86 Windows with its DOS
// subsystem installed runs the launch copy; everywhere else (64-bit Windows, ARM, a
// 32-bit system without the DOS subsystem) the front end deciphers the
// cipher file itself.
#pragma once

#include <cstdint>

namespace kvnopen {

struct PlatformFacts {
  bool under_wow64;  // a 32-bit process on a 64-bit system
  bool native_x86;   // the system's own processor is 32-bit x86
  // The system folder holds the loader of DOS programs. The DOS subsystem
  // is an optional part of 32-bit Windows: without it, the notice would
  // promise a DOS window that never opens.
  bool dos_loader = true;
  // The processors this process may run on: the native route's threads.
  unsigned usable_cores = 1;
};

enum class Route {
  kLaunch,  // copy to ".exe" and let the system run the stub
  kNative,  // decipher in this process with the decoding core
};

// `folder_writable`: the cipher file's folder takes new files. The stub
// writes its data file into its current folder, so where that folder cannot
// be written the launch route could only fail.
Route ChooseRoute(const PlatformFacts& platform, bool folder_writable);

// True for the start errors with which a system says that it cannot run a
// 16-bit DOS program at all: the launch copy is then of no use, and the
// native route takes over.
bool MeansNoDosSubsystem(uint32_t start_error);

}  // namespace kvnopen

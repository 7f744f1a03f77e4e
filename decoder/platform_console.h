// The console of the running program: POSIX or Win32, chosen by the build.
#pragma once

#include <memory>

#include "decoder/console.h"

namespace cod::decoder {

std::unique_ptr<Console> make_platform_console();

// Called first, before anything is opened: a standard stream that was closed
// gets a stand-in that cannot be written (POSIX), so that no file opened
// later takes its number and is taken for it (--output - with standard
// output closed fails to write instead of finding the cipher file there).
void hold_standard_streams();

}  // namespace cod::decoder

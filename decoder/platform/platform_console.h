// The console of the running program: POSIX or Win32, chosen by the build.
#pragma once

#include <memory>

#include "console.h"

namespace cod::decoder {

std::unique_ptr<Console> make_native_console();

}  // namespace cod::decoder

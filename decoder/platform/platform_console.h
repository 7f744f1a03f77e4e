// The console of the running program: POSIX or Win32, chosen by the build.
#pragma once

#include <memory>

#include "decoder/console.h"

namespace cod::decoder {

std::unique_ptr<Console> make_platform_console();

}  // namespace cod::decoder

// The host layers of the running program: POSIX or Win32, chosen by the build.
#pragma once

#include <memory>

#include "console.h"
#include "disk.h"
#include "text_encoding.h"

namespace cod::decoder {

std::unique_ptr<Disk> make_native_disk();
std::unique_ptr<TextEncoding> make_native_encoding();
std::unique_ptr<Console> make_native_console();

}  // namespace cod::decoder

// The core's host layers for the running program: POSIX or Win32, chosen by
// the build.
#pragma once

#include <memory>

#include "disk.h"
#include "text_encoding.h"

namespace cod::decoder {

std::unique_ptr<Disk> make_native_disk();
std::unique_ptr<TextEncoding> make_native_encoding();
// The processors this process may run on, at least 1.
unsigned usable_cores();

}  // namespace cod::decoder

// Whether two files hold the same bytes, read block by block: a cipher file
// may be larger than a 32-bit process can hold, so neither is read whole.
#pragma once

#include <cstddef>

#include "core/disk.h"

namespace kvnopen {

// The size of the blocks compared at a time.
inline constexpr size_t kCompareBlockBytes = 64 * 1024;

// True when both files, just opened, hold the same bytes. Sizes are compared
// first, so files of different lengths are never read. A read error throws
// the disk's DiskError.
bool SameBytes(cod::InputFile& a, cod::InputFile& b);

}  // namespace kvnopen

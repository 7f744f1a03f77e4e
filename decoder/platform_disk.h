// The disk as the program hands it to the core, with what belongs to the
// process: on Linux the mode of new files from the umask, read once, and the
// removal of unfinished files by the program's own signal handlers.
#pragma once

#include <memory>

#include "core/disk.h"

namespace cod::decoder {

// Called once, as the program starts, before any other thread exists.
std::unique_ptr<Disk> make_program_disk();

}  // namespace cod::decoder

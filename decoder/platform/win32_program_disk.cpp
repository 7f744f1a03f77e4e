#include "core/platform/platform.h"
#include "decoder/platform_disk.h"

namespace cod::decoder {

// Windows removes an unfinished data file itself (its deletion mark), and has
// no umask.
std::unique_ptr<Disk> make_program_disk() {
  return make_platform_disk();
}

}  // namespace cod::decoder

// The running program's disk where the build leaves the system's extras out.
#include "core/platform/posix_disk.h"

namespace cod {

std::unique_ptr<Disk> make_platform_disk(const PosixDiskSettings& settings) {
  return make_posix_disk(settings, nullptr);
}

}  // namespace cod

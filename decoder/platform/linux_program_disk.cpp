#include <sys/stat.h>

#include "core/platform/platform.h"
#include "core/platform/removal_on_signal.h"
#include "decoder/platform/linux_signals.h"
#include "decoder/platform_disk.h"

namespace cod::decoder {

std::unique_ptr<Disk> make_program_disk() {
  // The one way to read the umask sets it: done while no other thread can
  // make a file meanwhile.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  // For the life of the process: the handlers may read it until it ends.
  static RemovalOnSignal removals;
  take_ending_signals(removals);
  return make_platform_disk({.new_file_mode = 0666 & ~unsigned(mask), .removals = &removals});
}

}  // namespace cod::decoder

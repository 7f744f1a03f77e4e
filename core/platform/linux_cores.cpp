// The processors this process may use: its affinity mask, which a container's
// or a taskset's limit narrows, rather than every processor of the machine.
#include <sched.h>

#include <algorithm>
#include <thread>

#include "core/platform/platform.h"

namespace cod {

unsigned usable_cores() {
  cpu_set_t set;
  if (::sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return unsigned(count);
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace cod

// The processors this process may use: its affinity mask, which a container's
// or a taskset's limit narrows, rather than every processor of the machine.
// Of those, the ones the system's load leaves free.
#include <sched.h>
#include <stdlib.h>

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

unsigned free_cores() {
  const unsigned usable = usable_cores();
  double load = 0;
  if (::getloadavg(&load, 1) != 1) return usable;
  const double busy = std::clamp(load + 0.5, 0.0, double(usable - 1));
  return usable - unsigned(busy);
}

}  // namespace cod

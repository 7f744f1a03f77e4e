// The processors this process may use: its affinity mask, which a job object
// or the user may have narrowed, rather than every processor of the machine.
#include <windows.h>

#include <algorithm>
#include <bit>
#include <thread>

#include "core/platform/platform.h"

namespace cod {

unsigned usable_cores() {
  DWORD_PTR process = 0, system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
    return unsigned(std::popcount(uint64_t(process)));
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace cod

// The static winpthreads under std::thread and its kin calls GetTickCount64,
// which Windows XP lacks, through the import slot __imp__GetTickCount64@0:
// taken from kernel32, that slot would keep XP's loader from starting
// kvnopen.exe. This file defines the slot itself, so the linker takes no
// import for it, and points it at a function that calls the system's
// GetTickCount64 where there is one.
#include <windows.h>

#include <atomic>
#include <cstdint>

#include "core/platform/win32_system_function.h"

namespace kvnopen {
namespace {

// GetTickCount's 32-bit count wraps every 49.7 days: a count below the last
// one seen is a wrap. The wraps and the last count are one atomic word, and
// each count is read after that word, so that a caller whose update is lost
// to another's reads the clock again rather than undo a wrap; a wrap goes
// unseen only when no call at all came for the 49.7 days around it.
ULONGLONG WINAPI CountFromTickCount() {
  static std::atomic<uint64_t> last{0};
  uint64_t seen = last.load();
  for (;;) {
    const uint32_t now = GetTickCount();
    const uint64_t wraps = (seen >> 32) + (now < uint32_t(seen) ? 1 : 0);
    const uint64_t count = wraps << 32 | now;
    if (last.compare_exchange_weak(seen, count)) return count;
  }
}

// Looked up while the program starts, before any thread waits. Not a local
// static: its guard may wait through winpthreads, which calls back in here.
using TickCountFunction = ULONGLONG(WINAPI*)();
const TickCountFunction system_tick_count =
    cod::system_function<TickCountFunction>(L"kernel32.dll", "GetTickCount64");

ULONGLONG WINAPI TickCount64() {
  return system_tick_count ? system_tick_count() : CountFromTickCount();
}

}  // namespace
}  // namespace kvnopen

// The slot's own name: no C++ name mangles to it.
extern "C" const kvnopen::TickCountFunction tick_count_64_slot __asm__("__imp__GetTickCount64@0");
extern "C" const kvnopen::TickCountFunction tick_count_64_slot = kvnopen::TickCount64;

#include "frontend/logic/route_choice.h"

namespace kvnopen {
namespace {

// What the system answers when it is asked to start a DOS program it has no
// subsystem for.
constexpr uint32_t kChildNotComplete = 129;     // "cannot be run in Win32 mode"
constexpr uint32_t kInvalidExeSignature = 191;  // "Cannot run %1 in Win32 mode"
constexpr uint32_t kBadExeFormat = 193;         // 64-bit Windows
constexpr uint32_t kExeMachineTypeMismatch = 216;

}  // namespace

Route ChooseRoute(const PlatformFacts& platform, bool folder_writable) {
  if (platform.under_wow64 || !platform.native_x86 || !platform.dos_loader) return Route::kNative;
  return folder_writable ? Route::kLaunch : Route::kNative;
}

bool MeansNoDosSubsystem(uint32_t start_error) {
  switch (start_error) {
    case kChildNotComplete:
    case kInvalidExeSignature:
    case kBadExeFormat:
    case kExeMachineTypeMismatch:
      return true;
    default:
      return false;
  }
}

}  // namespace kvnopen

#include "frontend/win32/win32_front_end_system.h"

#include <vector>

#include "core/platform/platform.h"
#include "core/platform/win32_system_function.h"
#include "frontend/win32/decode_run.h"
#include "frontend/win32/save_dialog.h"
#include "frontend/win32/wide.h"

namespace kvnopen {

Win32FrontEndSystem::Win32FrontEndSystem(HWND window)
    : window_(window),
      launch_(window),
      disk_(cod::make_platform_disk()),
      encoding_(cod::make_platform_encoding()) {}

PlatformFacts Win32FrontEndSystem::Platform() {
  using IsWow64ProcessFunction = BOOL(WINAPI*)(HANDLE, PBOOL);
  using GetNativeSystemInfoFunction = void(WINAPI*)(LPSYSTEM_INFO);
  BOOL under_wow64 = FALSE;
  if (const auto is_wow64 =
          cod::system_function<IsWow64ProcessFunction>(L"kernel32.dll", "IsWow64Process")) {
    if (!is_wow64(GetCurrentProcess(), &under_wow64)) under_wow64 = FALSE;
  }
  SYSTEM_INFO info{};
  if (const auto native_info = cod::system_function<GetNativeSystemInfoFunction>(
          L"kernel32.dll", "GetNativeSystemInfo")) {
    native_info(&info);
  } else {
    GetSystemInfo(&info);  // older than WOW64 itself: the system is this process's own
  }
  return {under_wow64 != FALSE, info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_INTEL};
}

std::u16string Win32FrontEndSystem::FullPath(const std::u16string& path) {
  const DWORD size = GetFullPathNameW(Wide(path), 0, nullptr, nullptr);
  if (size == 0) return path;
  std::vector<wchar_t> full(size + 1, L'\0');
  if (GetFullPathNameW(Wide(path), DWORD(full.size()), full.data(), nullptr) == 0) return path;
  return FromWide(full.data());
}

std::optional<std::u16string> Win32FrontEndSystem::AskSavePath(const std::u16string& folder,
                                                               const std::u16string& name) {
  return AskSavePathInDialog(window_, folder, name);
}

cod::DecodeOutcome Win32FrontEndSystem::RunDecode(const DecodeJob& job) {
  return RunDecodeInWindow(window_, job);
}

}  // namespace kvnopen

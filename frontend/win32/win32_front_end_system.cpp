#include "frontend/win32/win32_front_end_system.h"

#include <string>

#include "core/platform/platform.h"
#include "core/platform/win32_system_function.h"
#include "core/platform/win32_text.h"
#include "frontend/logic/main_window_layout.h"
#include "frontend/win32/decode_run.h"
#include "frontend/win32/save_dialog.h"
#include "frontend/win32/show_message_box.h"
#include "frontend/win32/wide.h"

namespace kvnopen {
namespace {

std::u16string SystemText(DWORD number) {
  const std::wstring text = cod::system_error_text(number);
  return text.empty() ? u"不明なｴﾗｰです。" : FromWide(text.c_str());
}

SystemError LastError() {
  const DWORD number = GetLastError();
  return {number, SystemText(number)};
}

}  // namespace

Win32FrontEndSystem::Win32FrontEndSystem(HWND window, cod::Disk& disk)
    : window_(window), disk_(disk), encoding_(cod::make_platform_encoding()) {}

bool Win32FrontEndSystem::Show(const MessageBoxContent& box) {
  return ShowMessageBox(window_, box);
}

std::u16string Win32FrontEndSystem::ErrorText(uint32_t number) {
  return SystemText(number);
}

std::optional<SystemError> Win32FrontEndSystem::StartProcess(const std::u16string& command_line,
                                                             const std::u16string& current_folder) {
  // The started process gets no relative folder.
  std::optional<std::wstring> folder;
  if (!current_folder.empty() && !(folder = cod::full_path_name(Wide(current_folder)))) {
    return LastError();
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_SHOWNORMAL;
  PROCESS_INFORMATION process{};
  // CreateProcessW may write into the command line, so it gets its own copy.
  std::u16string writable = command_line;
  // No application name: for a DOS program the system wants the program
  // named by the command line's first word, which is quoted.
  if (!CreateProcessW(nullptr, reinterpret_cast<wchar_t*>(writable.data()), nullptr, nullptr, FALSE,
                      0, nullptr, folder ? folder->c_str() : nullptr, &startup, &process)) {
    return LastError();
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return std::nullopt;
}

namespace {

// The loader that starts DOS programs: the DOS subsystem's on Windows, and
// the one of Wine, which runs them as well.
bool SystemHasDosLoader() {
  wchar_t folder[MAX_PATH];
  const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return true;  // unknown: let the start tell
  for (const wchar_t* loader : {L"\\ntvdm.exe", L"\\winevdm.exe"}) {
    const std::wstring path = std::wstring(folder, length) + loader;
    if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
  }
  return false;
}

}  // namespace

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
  return {.under_wow64 = under_wow64 != FALSE,
          .native_x86 = info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_INTEL,
          .dos_loader = SystemHasDosLoader(),
          .usable_cores = cod::usable_cores()};
}

std::u16string Win32FrontEndSystem::FullPath(const std::u16string& path) {
  const std::optional<std::wstring> full = cod::full_path_name(Wide(path));
  return full ? FromWide(full->c_str()) : path;
}

std::optional<std::u16string> Win32FrontEndSystem::AskSavePath(const std::u16string& folder,
                                                               const std::u16string& name) {
  return AskSavePathInDialog(window_, folder, name);
}

cod::DecodeOutcome Win32FrontEndSystem::RunDecode(const DecodeJob& job) {
  return RunDecodeInWindow(window_, job);
}

void Win32FrontEndSystem::FocusBox(Box box) {
  const HWND control = GetDlgItem(window_, box == Box::kPassword ? kTxtPassword : kTxtCodFileName);
  SetFocus(control);
  SendMessageW(control, EM_SETSEL, 0, -1);
}

}  // namespace kvnopen

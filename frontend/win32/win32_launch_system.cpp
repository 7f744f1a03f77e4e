#include "win32_launch_system.h"

#include <optional>
#include <vector>

#include "show_message_box.h"
#include "wide.h"

namespace kvnopen {

std::u16string SystemErrorText(DWORD number) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, number, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::u16string description(reinterpret_cast<const char16_t*>(buffer), length);
  LocalFree(buffer);
  while (!description.empty() && description.back() <= u' ') description.pop_back();
  if (description.empty()) description = u"不明なｴﾗｰです。";
  return description;
}

namespace {

// The last error with the system's own text for it, in the user's language.
SystemError LastError() {
  const DWORD number = GetLastError();
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, number, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::u16string description(reinterpret_cast<const char16_t*>(buffer), length);
  LocalFree(buffer);
  while (!description.empty() && description.back() <= u' ') description.pop_back();
  if (description.empty()) description = u"不明なｴﾗｰです。";
  return {number, description};
}

std::optional<std::vector<char>> ReadWholeFile(const std::u16string& path) {
  const HANDLE file = CreateFileW(Wide(path), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  std::optional<std::vector<char>> bytes(std::in_place);
  char block[65536];
  for (DWORD got = 0;; bytes->insert(bytes->end(), block, block + got)) {
    if (!ReadFile(file, block, sizeof block, &got, nullptr)) {
      bytes.reset();
      break;
    }
    if (got == 0) break;
  }
  CloseHandle(file);
  return bytes;
}

}  // namespace

bool Win32LaunchSystem::Show(const MessageBoxContent& box) {
  return ShowMessageBox(owner_, box);
}

bool Win32LaunchSystem::FileExists(const std::u16string& path) {
  const DWORD attributes = GetFileAttributesW(Wide(path));
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool Win32LaunchSystem::SameContents(const std::u16string& a, const std::u16string& b) {
  const auto bytes_a = ReadWholeFile(a);
  const auto bytes_b = ReadWholeFile(b);
  return bytes_a && bytes_b && *bytes_a == *bytes_b;
}

std::optional<SystemError> Win32LaunchSystem::CopyFileOver(const std::u16string& from,
                                                           const std::u16string& to) {
  if (CopyFileW(Wide(from), Wide(to), FALSE)) return std::nullopt;
  return LastError();
}

std::optional<SystemError> Win32LaunchSystem::StartProcess(const std::u16string& application,
                                                           const std::u16string& command_line) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_SHOWNORMAL;
  PROCESS_INFORMATION process{};
  // CreateProcessW may write into the command line, so it gets its own copy.
  std::u16string writable = command_line;
  // Naming the application keeps a path with spaces from starting whatever
  // program the part before a space happens to name.
  if (!CreateProcessW(Wide(application), reinterpret_cast<wchar_t*>(writable.data()), nullptr,
                      nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    return LastError();
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return std::nullopt;
}

void Win32LaunchSystem::RemoveFile(const std::u16string& path) {
  DeleteFileW(Wide(path));
}

}  // namespace kvnopen

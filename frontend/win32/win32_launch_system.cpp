#include "frontend/win32/win32_launch_system.h"

#include <optional>

#include "frontend/win32/show_message_box.h"
#include "frontend/win32/wide.h"
#include "frontend/win32/win32_file_reader.h"

namespace kvnopen {

namespace {

// The system's own text for `number`, in the user's language. Its inserts
// stay as they are: the logic knows what they stand for.
SystemError ErrorFor(DWORD number) {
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

SystemError LastError() {
  return ErrorFor(GetLastError());
}

// Clears the read-only attribute of the file at `path`, if there is one;
// false when that fails.
bool MakeWritable(const std::u16string& path) {
  const DWORD attributes = GetFileAttributesW(Wide(path));
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_READONLY)) return true;
  return SetFileAttributesW(Wide(path), attributes & ~DWORD(FILE_ATTRIBUTE_READONLY));
}

// `folder` as a full path, since the started process gets no relative one.
std::optional<std::u16string> FullPath(const std::u16string& folder) {
  const DWORD size = GetFullPathNameW(Wide(folder), 0, nullptr, nullptr);
  if (size == 0) return std::nullopt;
  std::u16string full(size, u'\0');
  const DWORD length =
      GetFullPathNameW(Wide(folder), size, reinterpret_cast<wchar_t*>(full.data()), nullptr);
  if (length == 0 || length >= size) return std::nullopt;
  full.resize(length);
  return full;
}

}  // namespace

bool Win32LaunchSystem::Show(const MessageBoxContent& box) {
  return ShowMessageBox(owner_, box);
}

std::optional<SystemError> Win32LaunchSystem::CheckFileExists(const std::u16string& path) {
  const DWORD attributes = GetFileAttributesW(Wide(path));
  if (attributes == INVALID_FILE_ATTRIBUTES) return LastError();
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return ErrorFor(ERROR_FILE_NOT_FOUND);
  return std::nullopt;
}

bool Win32LaunchSystem::SameContents(const std::u16string& a, const std::u16string& b) {
  Win32FileReader reader_a(a);
  Win32FileReader reader_b(b);
  return reader_a.is_open() && reader_b.is_open() && SameBytes(reader_a, reader_b);
}

std::optional<SystemError> Win32LaunchSystem::CopyFileOver(const std::u16string& from,
                                                           const std::u16string& to) {
  // CopyFileW carries a read-only attribute over to the copy and refuses to
  // overwrite a read-only file: clear it before and after.
  if (!MakeWritable(to) || !CopyFileW(Wide(from), Wide(to), FALSE) || !MakeWritable(to)) {
    return LastError();
  }
  return std::nullopt;
}

std::optional<SystemError> Win32LaunchSystem::StartProcess(const std::u16string& command_line,
                                                           const std::u16string& current_folder) {
  std::optional<std::u16string> folder;
  if (!current_folder.empty() && !(folder = FullPath(current_folder))) return LastError();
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
                      0, nullptr, folder ? Wide(*folder) : nullptr, &startup, &process)) {
    return LastError();
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return std::nullopt;
}

std::u16string SystemErrorText(DWORD number) {
  return ErrorFor(number).description;
}

void Win32LaunchSystem::RemoveFile(const std::u16string& path) {
  DeleteFileW(Wide(path));
}

}  // namespace kvnopen

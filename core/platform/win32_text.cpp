// UTF-8 and UTF-16 conversions for the Win32 layer, whose APIs take UTF-16.
#include "core/platform/win32_text.h"

#include <windows.h>

namespace cod {

std::optional<std::wstring> utf8_to_wide(std::string_view text) {
  if (text.empty()) return std::wstring();
  const int n =
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), int(text.size()), nullptr, 0);
  if (n <= 0) return std::nullopt;
  std::wstring wide(size_t(n), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), int(text.size()), wide.data(), n);
  return wide;
}

std::optional<std::string> wide_to_utf8(std::wstring_view text) {
  if (text.empty()) return std::string();
  const int n = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), int(text.size()),
                                    nullptr, 0, nullptr, nullptr);
  if (n <= 0) return std::nullopt;
  std::string out(size_t(n), '\0');
  WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), int(text.size()), out.data(), n,
                      nullptr, nullptr);
  return out;
}

std::wstring wide_path(const std::string& path) {
  std::wstring wide = utf8_to_wide(path).value_or(L"");
  // Longer paths reach the wide APIs whole only in their \\?\ form: full,
  // with backslashes, which GetFullPathNameW gives. The manifest's
  // longPathAware does the same only where the system has it enabled.
  constexpr size_t kShortPathLimit = MAX_PATH - 12;  // room for an 8.3 name in a folder
  if (wide.size() < kShortPathLimit || wide.starts_with(L"\\\\?\\") ||
      wide.starts_with(L"\\\\.\\")) {
    return wide;
  }
  std::optional<std::wstring> full = full_path_name(wide);
  if (!full) return wide;
  if (full->starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full->substr(2);
  return L"\\\\?\\" + *full;
}

std::optional<std::wstring> full_path_name(const std::wstring& path) {
  const DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (size == 0) return std::nullopt;
  std::wstring full(size, L'\0');
  const DWORD length = GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
  if (length == 0 || length >= size) return std::nullopt;
  full.resize(length);
  return full;
}

std::wstring system_error_text(uint32_t error) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text(buffer ? buffer : L"", buffer ? length : 0);
  LocalFree(buffer);
  while (!text.empty() && text.back() <= L' ') text.pop_back();
  return text;
}

}  // namespace cod

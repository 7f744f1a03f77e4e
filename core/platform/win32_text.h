// UTF-8 and UTF-16 conversions for the Win32 layer, whose APIs take UTF-16.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace cod {

// nullopt when the text is not valid in its encoding.
std::optional<std::wstring> utf8_to_wide(std::string_view text);
std::optional<std::string> wide_to_utf8(std::wstring_view text);

// A path for the wide APIs; an invalid UTF-8 path (never produced by this
// program) becomes empty and fails to open.
std::wstring wide_path(const std::string& path);

// The full path of `path` (relative to the current folder, "/" or "\\"
// separated) as GetFullPathNameW gives it; nullopt when that fails, with
// GetLastError() telling why.
std::optional<std::wstring> full_path_name(const std::wstring& path);

// The system's own text for an error number, in the user's language, with
// the line end and blanks behind it dropped and its inserts (%1, ...) left
// as they are; empty when the system has none.
std::wstring system_error_text(uint32_t error);

}  // namespace cod

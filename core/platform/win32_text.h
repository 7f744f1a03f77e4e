// UTF-8 and UTF-16 conversions for the Win32 layer, whose APIs take UTF-16.
#pragma once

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

}  // namespace cod

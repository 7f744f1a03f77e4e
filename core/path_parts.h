// Splitting paths as the host does: Windows takes '\\' and a drive's ':' as
// separators besides '/'.
#pragma once

#include <string>
#include <string_view>

namespace cod {

bool is_separator(char c);
// Up to and with the last separator: "" for a name in the current folder.
std::string folder_of(std::string_view path);
// What follows the last separator.
std::string_view last_component(std::string_view path);

}  // namespace cod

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
// `name` in `folder` ("" for the current folder), with one separator style:
// on Windows the folder's own ('\\' unless it holds only '/'), elsewhere '/'.
std::string joined_path(std::string_view folder, std::string_view name);

}  // namespace cod

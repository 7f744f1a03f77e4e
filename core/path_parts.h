// Splitting paths as the host does: Windows takes '\\' and a drive's ':' as
// separators besides '/'.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace cod {

constexpr bool is_windows_separator(char32_t c) {
  return c == '/' || c == '\\' || c == ':';
}

// The length of `path`'s folder part, up to and with its last separator, by
// Windows' rule on every host: for the Windows front end, whose logic runs
// in tests everywhere, over its UTF-16 text as over UTF-8.
template <typename Char>
size_t windows_folder_length(std::basic_string_view<Char> path) {
  size_t end = path.size();
  while (end > 0 && !is_windows_separator(char32_t(path[end - 1]))) --end;
  return end;
}

// The host's rule: Windows' on Windows, '/' alone elsewhere.
bool is_separator(char c);
// Up to and with the last separator: "" for a name in the current folder.
std::string folder_of(std::string_view path);
// What follows the last separator.
std::string_view last_component(std::string_view path);
// `name` in `folder` ("" for the current folder), with one separator style:
// on Windows the folder's own ('\\' unless it holds only '/'), elsewhere '/'.
std::string joined_path(std::string_view folder, std::string_view name);

}  // namespace cod

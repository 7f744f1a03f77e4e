#include "core/path_parts.h"

#include <cstdint>

namespace cod {

bool is_separator(char c) {
#ifdef _WIN32
  return is_windows_separator(char32_t(uint8_t(c)));
#else
  return c == '/';
#endif
}

namespace {

size_t folder_length(std::string_view path) {
#ifdef _WIN32
  return windows_folder_length(path);
#else
  return path.find_last_of('/') + 1;  // 0 when there is none
#endif
}

}  // namespace

std::string folder_of(std::string_view path) {
  return std::string(path.substr(0, folder_length(path)));
}

std::string_view last_component(std::string_view path) {
  return path.substr(folder_length(path));
}

std::string joined_path(std::string_view folder, std::string_view name) {
  std::string path(folder);
  // An empty folder gets no separator: one there would turn a name in the current folder into one
  // at the root.
  if (!path.empty() && !is_separator(path.back())) {
#ifdef _WIN32
    const bool slashes = path.find('/') != path.npos && path.find('\\') == path.npos;
    path += slashes ? '/' : '\\';
#else
    path += '/';
#endif
  }
  return path.append(name);
}

}  // namespace cod

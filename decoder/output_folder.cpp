/*
 * Recognises data file names and creates missing folders by climbing to the first path that
 * exists, then working back down.
 */
#include "decoder/output_folder.h"

#include <vector>

#include "core/path_parts.h"

namespace cod::decoder {
namespace {

// Path separators only: on Windows a drive's ':' ends no folder's name.
bool is_slash(char c) {
  return c != ':' && is_separator(c);
}

// Keeps the slash of "/" and "C:\", since "C:" alone means another place on Windows.
std::string without_trailing_slashes(std::string path) {
  while (path.size() > 1 && is_slash(path.back()) && path[path.size() - 2] != ':') path.pop_back();
  return path;
}

// "/", "C:" or "C:\": where no folder above is missing.
bool is_top(const std::string& folder) {
  size_t end = folder.size();
  while (end > 0 && is_slash(folder[end - 1])) --end;
  return end == 0 || folder[end - 1] == ':';
}

}  // namespace

bool looks_like_a_data_file(const std::string& folder) {
  if (folder.size() < 4) return false;
  std::string extension = folder.substr(folder.size() - 4);
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return extension == ".kvn";
}

void make_folders(Disk& disk, const std::string& folder) {
  std::vector<std::string> missing;
  std::string path = without_trailing_slashes(folder);
  // With only "a" present, "a/b/c" collects "a/b/c" and then "a/b".
  while (!path.empty() && !is_top(path) && disk.look_up(path).kind == EntryKind::kNone) {
    missing.push_back(path);
    path = without_trailing_slashes(folder_of(path));
  }
  // Reversed, because a folder can be made only inside an existing one: "a/b" comes before
  // "a/b/c".
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) disk.make_folder(*it);
}

}  // namespace cod::decoder

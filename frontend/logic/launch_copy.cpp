#include "frontend/logic/launch_copy.h"

#include "core/name_folding.h"
#include "core/path_parts.h"
#include "frontend/logic/utf16.h"

namespace kvnopen {
namespace {

std::u16string_view TrimBlanks(std::u16string_view text) {
  constexpr std::u16string_view kBlanks = u" \t";
  const size_t first = text.find_first_not_of(kBlanks);
  // Text of blanks alone must stop here: substr(npos) would throw.
  if (first == std::u16string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

}  // namespace

std::u16string TrimFileText(std::u16string_view file_text) {
  std::u16string_view path = TrimBlanks(file_text);
  // The size check keeps a lone quote from counting as both ends of a pair.
  if (path.size() >= 2 && path.front() == u'"' && path.back() == u'"') {
    path = TrimBlanks(path.substr(1, path.size() - 2));
  }
  return std::u16string(path);
}

std::u16string StripExtension(std::u16string_view path) {
  const size_t dot = path.find(u'.', cod::windows_folder_length(path));
  return std::u16string(path.substr(0, dot));
}

std::u16string LaunchCopyPath(std::u16string_view file_text) {
  return StripExtension(file_text) + u".exe";
}

std::u16string FolderOf(std::u16string_view path) {
  return std::u16string(path.substr(0, cod::windows_folder_length(path)));
}

bool IsOwnLaunchCopy(std::u16string_view file_text, std::u16string_view launch_copy) {
  return cod::same_name_when_folded(ToUtf8(file_text), ToUtf8(launch_copy));
}

std::u16string CommandLine(std::u16string_view launch_copy, std::u16string_view password) {
  std::u16string line = u"\"";
  line += launch_copy;
  line += u"\" ";
  line += password;
  return line;
}

}  // namespace kvnopen

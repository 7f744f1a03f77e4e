/*
 * String work on paths, with no file touched: it turns the file box's text into a path, derives
 * the launch copy's name and folder from it and builds the command line. RunLaunchAction calls
 * TrimFileText first and passes the result on, because the later steps strip neither blanks nor
 * quotes.
 */
#include "frontend/logic/launch_copy.h"

#include <algorithm>

namespace kvnopen {
namespace {

// Windows accepts "/" for "\" in paths, so both end a folder name.
constexpr std::u16string_view kFolderSeparators = u"\\/";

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
  const size_t last_sep = path.find_last_of(kFolderSeparators);
  const size_t start = last_sep == std::u16string_view::npos ? 0 : last_sep + 1;
  // The first dot counts, not the last: "C:\a.b\x.tar.cod" gives "C:\a.b\x". With no dot, npos
  // makes substr take the whole path.
  const size_t dot = path.find(u'.', start);
  return std::u16string(path.substr(0, dot));
}

std::u16string LaunchCopyPath(std::u16string_view file_text) {
  return StripExtension(file_text) + u".exe";
}

std::u16string FolderOf(std::u16string_view path) {
  const size_t end = path.find_last_of(u"\\/:");
  return std::u16string(end == std::u16string_view::npos ? u"" : path.substr(0, end + 1));
}

bool IsOwnLaunchCopy(std::u16string_view file_text, std::u16string_view launch_copy) {
  const auto fold = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
  return std::ranges::equal(file_text, launch_copy,
                            [&](char16_t a, char16_t b) { return fold(a) == fold(b); });
}

std::u16string CommandLine(std::u16string_view launch_copy, std::u16string_view password) {
  std::u16string line = u"\"";
  line += launch_copy;
  line += u"\" ";
  line += password;
  return line;
}

}  // namespace kvnopen

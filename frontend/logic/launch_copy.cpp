#include "launch_copy.h"

#include <algorithm>

namespace kvnopen {

std::u16string StripExtension(std::u16string_view path) {
  const size_t last_sep = path.rfind(u'\\');
  const size_t start = last_sep == std::u16string_view::npos ? 0 : last_sep + 1;
  const size_t dot = path.find(u'.', start);
  return std::u16string(path.substr(0, dot));
}

std::u16string LaunchCopyPath(std::u16string_view file_text) {
  return StripExtension(file_text) + u".exe";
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

// Message box texts are lines joined by CR LF, the last one without.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace kvnopen {

inline std::u16string JoinLines(std::initializer_list<std::u16string_view> lines) {
  std::u16string text;
  bool first = true;
  for (const std::u16string_view line : lines) {
    if (!first) text += u"\r\n";
    text += line;
    first = false;
  }
  return text;
}

}  // namespace kvnopen

// The window's texts are UTF-16 and the decoding core's paths and texts are
// UTF-8: the front end converts between the two at that boundary, by the
// core's rules (core/utf8.h says what becomes U+FFFD).
#pragma once

#include <string>
#include <string_view>

#include "core/utf8.h"

namespace kvnopen {

inline std::string ToUtf8(std::u16string_view text) {
  return cod::utf8_of_utf16(text);
}
inline std::u16string FromUtf8(std::string_view text) {
  return cod::utf16_of_utf8(text);
}

}  // namespace kvnopen

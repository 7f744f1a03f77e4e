// The window's texts are UTF-16 and the decoding core's paths and texts are
// UTF-8: the native route converts between the two at that boundary.
#pragma once

#include <string>
#include <string_view>

namespace kvnopen {

// A lone surrogate, which no file name or password the user can type holds,
// becomes U+FFFD: a path with it names no file, a password's first word with
// it is refused by the code page conversion.
std::string ToUtf8(std::u16string_view text);
// Bytes that are not UTF-8 become U+FFFD; the core only hands out UTF-8.
std::u16string FromUtf8(std::string_view text);

}  // namespace kvnopen

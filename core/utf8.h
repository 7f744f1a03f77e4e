// UTF-8, the host's text on every system: one character at a time, strictly
// (no stray continuation bytes, overlong forms, surrogates or code points
// beyond U+10FFFF), as the C library's conversion takes it; and UTF-16, the
// text of Windows' windows, to and from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace cod {

// The character that starts at `at`, which moves past it; nullopt (and `at`
// unmoved) when the bytes there are no well-formed UTF-8.
inline std::optional<char32_t> next_utf8(std::string_view text, size_t& at) {
  const uint8_t lead = uint8_t(text[at]);
  const size_t length = lead < 0x80   ? 1
                        : lead < 0xC2 ? 0
                        : lead < 0xE0 ? 2
                        : lead < 0xF0 ? 3
                        : lead < 0xF5 ? 4
                                      : 0;
  if (length == 0 || text.size() - at < length) return std::nullopt;
  char32_t c = length == 1 ? lead : lead & (0x7F >> length);
  for (size_t k = 1; k < length; ++k) {
    const uint8_t next = uint8_t(text[at + k]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    c = c << 6 | (next & 0x3F);
  }
  static constexpr char32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < kShortest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
  at += length;
  return c;
}

inline bool is_utf8(std::string_view text) {
  for (size_t at = 0; at < text.size();) {
    if (!next_utf8(text, at)) return false;
  }
  return true;
}

inline void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | c >> 6);
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | c >> 12);
    out += char(0x80 | (c >> 6 & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | c >> 18);
    out += char(0x80 | (c >> 12 & 0x3F));
    out += char(0x80 | (c >> 6 & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

inline std::string utf8_of(char32_t c) {
  std::string out;
  append_utf8(out, c);
  return out;
}

// A lone surrogate, which no file name or password a user can type holds,
// becomes U+FFFD: a path with it names no file, and a password with it is
// refused by the code page conversion.
std::string utf8_of_utf16(std::u16string_view text);
// Each byte that starts no well-formed character becomes U+FFFD.
std::u16string utf16_of_utf8(std::string_view text);

}  // namespace cod

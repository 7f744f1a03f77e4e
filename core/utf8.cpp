#include "core/utf8.h"

namespace cod {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool is_high_surrogate(char16_t c) {
  return c >= 0xD800 && c < 0xDC00;
}
bool is_low_surrogate(char16_t c) {
  return c >= 0xDC00 && c < 0xE000;
}

}  // namespace

std::string utf8_of_utf16(std::u16string_view text) {
  std::string out;
  // All it can need at once (three bytes a unit at most): the text may be a
  // password, and growing would leave parts of it behind in freed memory.
  out.reserve(text.size() * 3);
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (is_high_surrogate(c) && i + 1 < text.size() && is_low_surrogate(text[i + 1])) {
      append_utf8(out, 0x10000 + (char32_t(c - 0xD800) << 10) + (text[++i] - 0xDC00));
    } else {
      append_utf8(out, is_high_surrogate(c) || is_low_surrogate(c) ? kReplacement : c);
    }
  }
  return out;
}

std::u16string utf16_of_utf8(std::string_view text) {
  std::u16string out;
  for (size_t at = 0; at < text.size();) {
    const std::optional<char32_t> c = next_utf8(text, at);
    if (!c) {
      out += char16_t(kReplacement);
      ++at;
    } else if (*c < 0x10000) {
      out += char16_t(*c);
    } else {
      out += char16_t(0xD800 + ((*c - 0x10000) >> 10));
      out += char16_t(0xDC00 + ((*c - 0x10000) & 0x3FF));
    }
  }
  return out;
}

}  // namespace cod

/*
 * Converts both ways between UTF-16 and UTF-8 by way of single code points: each public function
 * reads one code point, or one broken unit or byte, and hands it to the append helper of the other
 * encoding. Nothing fails; what is judged broken goes on as U+FFFD.
 */
#include "frontend/logic/utf16.h"

#include <cstdint>

namespace kvnopen {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

void AppendUtf8(std::string& out, char32_t c) {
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

void AppendUtf16(std::u16string& out, char32_t c) {
  if (c < 0x10000) {
    out += char16_t(c);
  } else {
    out += char16_t(0xD800 + ((c - 0x10000) >> 10));
    out += char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
  }
}

bool IsHigh(char16_t c) {
  return c >= 0xD800 && c < 0xDC00;
}
bool IsLow(char16_t c) {
  return c >= 0xDC00 && c < 0xE000;
}

}  // namespace

std::string ToUtf8(std::u16string_view text) {
  std::string out;
  // All it can need at once (three bytes a unit at most): the text may be a
  // password, and growing would leave parts of it behind in freed memory.
  out.reserve(text.size() * 3);
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (IsHigh(c) && i + 1 < text.size() && IsLow(text[i + 1])) {
      // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600; the ++i consumes the low half,
      // so the loop does not meet it again as a lone one.
      AppendUtf8(out, 0x10000 + (char32_t(c - 0xD800) << 10) + (text[++i] - 0xDC00));
    } else {
      AppendUtf8(out, IsHigh(c) || IsLow(c) ? kReplacement : c);
    }
  }
  return out;
}

std::u16string FromUtf8(std::string_view text) {
  std::u16string out;
  for (size_t i = 0; i < text.size();) {
    const uint8_t lead = uint8_t(text[i]);
    // A continuation byte (0x80 to 0xBF) cannot begin a character: its -1 keeps valid false, and
    // so kSmallest is never indexed with it.
    const int trail = lead < 0x80 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
    char32_t c = trail == 0 ? lead : trail == 1 ? lead & 0x1F : trail == 2 ? lead & 0x0F : lead & 7;
    bool valid = trail >= 0 && i + trail < text.size();
    for (int k = 1; valid && k <= trail; ++k) {
      const uint8_t b = uint8_t(text[i + k]);
      valid = (b & 0xC0) == 0x80;
      c = c << 6 | (b & 0x3F);
    }
    // Overlong forms, surrogates and code points beyond Unicode are no UTF-8.
    static constexpr char32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
    valid = valid && c >= kSmallest[trail] && c < 0x110000 && !(c >= 0xD800 && c < 0xE000);
    AppendUtf16(out, valid ? c : kReplacement);
    // A broken sequence moves on by one byte only, so that a good character right after a bad lead
    // is still read.
    i += valid ? size_t(trail) + 1 : 1;
  }
  return out;
}

}  // namespace kvnopen

#include "core/name_folding.h"

#include <cstdint>

namespace cod {
namespace {

// The simple upper-case mappings of the up-case tables that NTFS and exFAT
// write (and FAT's long names use), for the scripts that code page 932 and
// Latin-1 hold.
char32_t upper(char32_t c) {
  if (c >= U'a' && c <= U'z') return c - 0x20;
  if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return c - 0x20;   // à-þ, not ÷
  if (c == 0xFF) return 0x178;                                  // ÿ
  if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return c - 0x20;  // α-ω, not final ς
  if (c == 0x3C2) return 0x3A3;                                 // ς
  if (c >= 0x430 && c <= 0x44F) return c - 0x20;                // а-я
  if (c >= 0x450 && c <= 0x45F) return c - 0x50;                // ѐ-џ
  if (c >= 0x2170 && c <= 0x217F) return c - 0x10;              // ⅰ-ⅿ
  if (c >= 0xFF41 && c <= 0xFF5A) return c - 0x20;              // ａ-ｚ
  return c;
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | c >> 6);
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xE0 | c >> 12);
    out += char(0x80 | (c >> 6 & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

}  // namespace

std::string folded_name(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (size_t i = 0; i < name.size();) {
    const uint8_t lead = uint8_t(name[i]);
    // Only one- to three-byte forms hold letters that fold; the rest (and
    // any malformed byte) is copied as it is.
    const size_t length = lead < 0x80                             ? 1
                          : lead >= 0xC2 && (lead & 0xE0) == 0xC0 ? 2
                          : (lead & 0xF0) == 0xE0                 ? 3
                                                                  : 0;
    bool whole = length > 0 && i + length <= name.size();
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t k = 1; whole && k < length; ++k) {
      const uint8_t next = uint8_t(name[i + k]);
      whole = (next & 0xC0) == 0x80;
      c = c << 6 | (next & 0x3F);
    }
    if (length == 3 && c < 0x800) whole = false;  // an overlong form
    if (!whole) {
      out += name[i++];
      continue;
    }
    const char32_t folded = upper(c);
    if (folded == c) {
      out.append(name.substr(i, length));
    } else {
      append_utf8(out, folded);
    }
    i += length;
  }
  return out;
}

bool same_name_when_folded(std::string_view a, std::string_view b) {
  return a == b || folded_name(a) == folded_name(b);
}

}  // namespace cod

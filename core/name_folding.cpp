#include "core/name_folding.h"

#include <cstdint>
#include <optional>

#include "core/utf8.h"

namespace cod {
namespace {

// The simple upper-case mappings of the up-case tables that NTFS and exFAT
// write (and FAT's long names use), for the scripts that code page 932 and
// Latin-1 hold.
char32_t upper(char32_t c) {
  if (c < 0x80) return char32_t(ascii_upper(char(c)));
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

}  // namespace

std::string folded_name(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (size_t i = 0; i < name.size();) {
    size_t next = i;
    const std::optional<char32_t> c = next_utf8(name, next);
    if (!c) {  // a malformed byte is copied as it is
      out += name[i++];
      continue;
    }
    const char32_t folded = upper(*c);
    if (folded == *c) {
      out.append(name.substr(i, next - i));
    } else {
      append_utf8(out, folded);
    }
    i = next;
  }
  return out;
}

bool same_name_when_folded(std::string_view a, std::string_view b) {
  return a == b || folded_name(a) == folded_name(b);
}

}  // namespace cod

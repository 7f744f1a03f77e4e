// File names that case-insensitive file systems take for one name: Windows
// (NTFS), FAT and exFAT compare names after mapping each letter to its upper
// case with a fixed table. Two names that differ only there lead to one file
// on those systems, while their file identities may differ (exFAT through
// FUSE gives each name its own inode number). The decoder treats such names
// in one folder as one target on every file system.
#pragma once

#include <string>
#include <string_view>

namespace cod {

// `name` (UTF-8) with each letter that these file systems fold mapped to its
// upper case: ASCII, Latin-1, Greek, Cyrillic, the Roman numerals and the
// full-width Latin letters; everything else, malformed bytes too, unchanged.
std::string folded_name(std::string_view name);

bool same_name_when_folded(std::string_view a, std::string_view b);

// The upper case that DOS gives a name's bytes: ASCII letters only (the
// bytes of code page 932's two-byte characters never reach it).
constexpr char ascii_upper(char c) {
  return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

}  // namespace cod

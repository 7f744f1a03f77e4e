// Names that Windows, FAT and exFAT take for one name, and names they keep
// apart.
#include "core/name_folding.h"

#include <gtest/gtest.h>

namespace cod {
namespace {

TEST(NameFolding, FoldsTheLettersCaseInsensitiveFileSystemsFold) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"in.cod", "IN.COD", true},       {"ａ.KVN", "Ａ.KVN", true},  // full-width Latin
      {"ｚｚ.KVN", "ＺＺ.KVN", true},   {"αω.KVN", "ΑΩ.KVN", true},  // Greek
      {"ёя.KVN", "ЁЯ.KVN", true},                                    // Cyrillic
      {"ⅰ.KVN", "Ⅰ.KVN", true},                                      // Roman numerals
      {"é.KVN", "É.KVN", true},                                      // Latin-1
      {"ア.KVN", "ｱ.KVN", false},        // katakana has no case; widths stay apart
      {"A.KVN", "Ａ.KVN", false},        // nor do ASCII and full-width
      {"a\xff.KVN", "A\xff.KVN", true},  // a malformed byte stays as it is
      {"\xc1\xa1", "\xc1\x81", false},   // overlong forms are no letters
  };
  for (const Case& c : cases) {
    EXPECT_EQ(same_name_when_folded(c.a, c.b), c.same) << c.a << " " << c.b;
  }
}

}  // namespace
}  // namespace cod

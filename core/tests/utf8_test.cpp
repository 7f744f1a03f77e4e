#include "core/utf8.h"

#include <gtest/gtest.h>

namespace cod {
namespace {

TEST(Utf8Test, Utf16AndUtf8) {
  struct Case {
    std::u16string utf16;
    std::string utf8;
  };
  for (const Case& c : {
           Case{u"C:\\a.cod", "C:\\a.cod"},
           Case{u"ﾃﾞｰﾀ暗号", "ﾃﾞｰﾀ暗号"},
           Case{u"\U0001F600x", "\xF0\x9F\x98\x80x"},
       }) {
    EXPECT_EQ(utf8_of_utf16(c.utf16), c.utf8);
    EXPECT_EQ(utf16_of_utf8(c.utf8), c.utf16);
  }
  // Lone surrogates and broken UTF-8 become U+FFFD, never other characters.
  EXPECT_EQ(utf8_of_utf16(std::u16string{u'a', char16_t(0xD800), u'b'}),
            "a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(utf8_of_utf16(std::u16string{char16_t(0xDC00)}), "\xEF\xBF\xBD");
  EXPECT_EQ(utf16_of_utf8("a\xC0\xAF"
                          "b"),
            u"a\uFFFD\uFFFDb");                                     // overlong '/'
  EXPECT_EQ(utf16_of_utf8("\xE3\x81"), u"\uFFFD\uFFFD");            // cut off
  EXPECT_EQ(utf16_of_utf8("\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD");  // a surrogate
  // No lead byte of UTF-8: five-byte forms and beyond are no characters.
  EXPECT_EQ(utf16_of_utf8("\xF8\x90\x80\x80"), u"\uFFFD\uFFFD\uFFFD\uFFFD");
}

}  // namespace
}  // namespace cod

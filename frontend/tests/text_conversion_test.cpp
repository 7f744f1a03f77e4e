/*
 * Checks the conversion between UTF-16 and UTF-8 in both directions, including malformed input,
 * and the rule that picks a file from the startup arguments.
 */
#include <gtest/gtest.h>

#include "frontend/logic/startup_file.h"
#include "frontend/logic/utf16.h"

namespace kvnopen {
namespace {

TEST(TextConversionTest, Utf16AndUtf8) {
  struct Case {
    std::u16string utf16;
    std::string utf8;
  };
  for (const Case& c : {
           Case{u"C:\\a.cod", "C:\\a.cod"},
           Case{u"ﾃﾞｰﾀ暗号", "ﾃﾞｰﾀ暗号"},
           Case{u"\U0001F600x", "\xF0\x9F\x98\x80x"},
       }) {
    EXPECT_EQ(ToUtf8(c.utf16), c.utf8);
    EXPECT_EQ(FromUtf8(c.utf8), c.utf16);
  }
  // Lone surrogates and broken UTF-8 become U+FFFD, never other characters.
  EXPECT_EQ(ToUtf8(std::u16string{u'a', char16_t(0xD800), u'b'}),
            "a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(ToUtf8(std::u16string{char16_t(0xDC00)}), "\xEF\xBF\xBD");
  // Each rejected byte yields its own U+FFFD. The literal is split because "b" is a hex digit and
  // would otherwise join the \xAF escape.
  EXPECT_EQ(FromUtf8("a\xC0\xAF"
                     "b"),
            u"a\uFFFD\uFFFDb");                                // overlong '/'
  EXPECT_EQ(FromUtf8("\xE3\x81"), u"\uFFFD\uFFFD");            // cut off
  EXPECT_EQ(FromUtf8("\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD");  // a surrogate
}

TEST(StartupFileTest, OnlyOneArgumentNamesTheFile) {
  EXPECT_EQ(StartupFile({u"C:\\my data\\a.cod"}), u"C:\\my data\\a.cod");
  EXPECT_EQ(StartupFile({}), std::nullopt);
  // An empty argument counts as no file, so callers never get an empty path from it.
  EXPECT_EQ(StartupFile({u""}), std::nullopt);
  EXPECT_EQ(StartupFile({u"a.cod", u"b.cod"}), std::nullopt);
}

}  // namespace
}  // namespace kvnopen

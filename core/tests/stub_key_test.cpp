#include "core/stub_key.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/platform/platform.h"
#include "core/utf8.h"

namespace cod {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes key_of(const StubKeyResult& result) {
  if (!result.key) return {};
  return Bytes(result.key->bytes().begin(), result.key->bytes().end());
}

Bytes ascii(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

TEST(StubKey, TakesTheFirstWordAsTheStubDoes) {
  const std::unique_ptr<TextEncoding> encoding = make_platform_encoding();
  struct Case {
    std::string typed;
    Bytes key;
    bool dropped;
  } cases[] = {
      {"secret", ascii("secret"), false},
      {"   secret", ascii("secret"), false},   // spaces are skipped
      {"secret \t ", ascii("secret"), false},  // trailing blanks are no word
      {"two words", ascii("two"), true},
      {"tab\tafter", ascii("tab"), true},
      {"new\nline", ascii("new"), true},
      // "パス ワード": double-byte characters belong to the word.
      {"\xe3\x83\x91\xe3\x82\xb9 \xe3\x83\xaf", {0x83, 0x70, 0x83, 0x58}, true},
      // Later words that code page 932 lacks are dropped, not refused.
      {"Kp7r4v \xf0\x9f\x98\x80", ascii("Kp7r4v"), true},
      {"pass caf\xc3\xa9", ascii("pass"), true},
      {"pass \xef\xbf\xbd", ascii("pass"), true},  // U+FFFD
      // Whatever they hold: not even UTF-8.
      {"Moonlit9 \xff\xfe", ascii("Moonlit9"), true},
      {"key \xf4\x90\x80\x80", ascii("key"), true},  // beyond U+10FFFF
      {"key \xe3\x83", ascii("key"), true},          // cut off
      // The look-alikes key the bytes Windows input methods type.
      {"\xe3\x80\x9c\xe2\x88\x92", {0x81, 0x60, 0x81, 0x7C}, false},  // WAVE DASH, MINUS SIGN
      {"\xc2\xa5\xe2\x80\xbe", {0x5C, 0x7E}, false},                  // YEN SIGN, OVERLINE
      {std::string(125, 'k'), Bytes(125, 'k'), false},
      // The limit counts bytes: 漢 is two.
      {std::string(123, 'k') + "\xe6\xbc\xa2",
       [] {
         Bytes b(123, 'k');
         // Byte by byte: GCC 12 takes an insert of both for a write past
         // the end (-Warray-bounds, a false alarm).
         b.push_back(0x8a);
         b.push_back(0xbf);
         return b;
       }(),
       false},
      {"  " + std::string(125, 'k') + " " + std::string(200, 'x'), Bytes(125, 'k'), true},
  };
  for (const Case& c : cases) {
    const StubKeyResult result = make_stub_key(c.typed, *encoding);
    EXPECT_FALSE(result.refusal) << c.typed;
    EXPECT_EQ(key_of(result), c.key) << c.typed;
    EXPECT_EQ(result.later_words_dropped, c.dropped) << c.typed;
  }
}

TEST(StubKey, RefusesWhatTheStubCannotTake) {
  const std::unique_ptr<TextEncoding> encoding = make_platform_encoding();
  struct Case {
    std::string typed;
    PasswordRefusal refusal;
    bool dropped;
  } cases[] = {
      {"", PasswordRefusal::kTooShort, false},
      {"k", PasswordRefusal::kTooShort, false},
      {"   ", PasswordRefusal::kTooShort, false},
      {"\tsecret", PasswordRefusal::kTooShort, true},  // only spaces are skipped
      {"k secret", PasswordRefusal::kTooShort, true},
      {"\xef\xbd\xb1", PasswordRefusal::kTooShort, false},  // a one-byte ｱ
      {std::string(126, 'k'), PasswordRefusal::kTooLong, false},
      {std::string(124, 'k') + "\xe6\xbc\xa2", PasswordRefusal::kTooLong, false},
      {"key\xf0\x9f\x98\x80", PasswordRefusal::kNotInCodePage932, false},
      {"caf\xc3\xa9 pass", PasswordRefusal::kNotInCodePage932, true},
      {"key\xff", PasswordRefusal::kNotUtf8, false},
      {"key\xc0\xaf", PasswordRefusal::kNotUtf8, false},          // an overlong '/'
      {"key\xed\xa0\x80", PasswordRefusal::kNotUtf8, false},      // a surrogate
      {"key\xf4\x90\x80\x80", PasswordRefusal::kNotUtf8, false},  // beyond U+10FFFF
      {"key\xe3\x83 pass", PasswordRefusal::kNotUtf8, true},      // cut off
  };
  for (const Case& c : cases) {
    const StubKeyResult result = make_stub_key(c.typed, *encoding);
    EXPECT_FALSE(result.key) << c.typed;
    EXPECT_EQ(result.refusal, c.refusal) << c.typed;
    EXPECT_EQ(result.later_words_dropped, c.dropped) << c.typed;
  }
}

// The word is cut before it is converted. That gives the stub's word only if
// no character above U+0020 becomes a byte up to 0x20 in the host's code page
// 932, and none up to U+0020 becomes anything else: checked over the whole
// Basic Multilingual Plane.
TEST(StubKey, OnlyCharactersUpToU0020BecomeBytesUpTo0x20) {
  const std::unique_ptr<TextEncoding> encoding = make_platform_encoding();
  for (char32_t c = 1; c < 0x10000; ++c) {
    if (c >= 0xD800 && c < 0xE000) continue;
    const std::string utf8 = utf8_of(c);
    const std::optional<Bytes> cp932 = encoding->utf8_to_cp932(utf8);
    if (!cp932) continue;
    if (c <= 0x20) {
      EXPECT_EQ(*cp932, Bytes{uint8_t(c)}) << std::hex << uint32_t(c);
    } else {
      for (const uint8_t b : *cp932) EXPECT_GT(b, 0x20) << std::hex << uint32_t(c);
    }
  }
}

}  // namespace
}  // namespace cod

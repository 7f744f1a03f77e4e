// The code page 932 table that every build but Windows converts with gives
// the same bytes and the same refusals as the iconv of the machine that made
// it, for every character and every one- and two-byte sequence.
#include "core/platform/cp932_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/tools/iconv_encoding.h"
#include "core/utf8.h"

namespace {

class Cp932Table : public testing::Test {
 protected:
  std::unique_ptr<cod::TextEncoding> table_ = cod::make_cp932_table_encoding();
  std::unique_ptr<cod::TextEncoding> host_ = cod::make_iconv_encoding();
  void SetUp() override { ASSERT_TRUE(host_) << "this machine's iconv has no CP932"; }
};

TEST_F(Cp932Table, EncodesEveryCharacterAsIconv) {
  int encoded = 0;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c < 0xE000) continue;
    const std::string text = cod::utf8_of(c);
    const auto want = host_->utf8_to_cp932(text);
    ASSERT_EQ(table_->utf8_to_cp932(text), want) << "U+" << std::hex << unsigned(c);
    encoded += want.has_value();
  }
  EXPECT_GT(encoded, 7000);
}

TEST_F(Cp932Table, DecodesEveryOneAndTwoByteSequenceAsIconv) {
  int decoded = 0;
  for (int b = 0; b < 256; ++b) {
    const std::vector<uint8_t> one{uint8_t(b)};
    ASSERT_EQ(table_->cp932_to_utf8(one), host_->cp932_to_utf8(one)) << std::hex << b;
    for (int t = 0; t < 256; ++t) {
      const std::vector<uint8_t> two{uint8_t(b), uint8_t(t)};
      const auto want = host_->cp932_to_utf8(two);
      ASSERT_EQ(table_->cp932_to_utf8(two), want) << std::hex << b << " " << t;
      decoded += want.has_value();
    }
  }
  EXPECT_GT(decoded, 10000);
}

TEST_F(Cp932Table, ConvertsLongerTextsAsIconv) {
  for (const std::string text :
       {"", "Moonlit9", "パスワード", "データ表ソ能", "a\xE3\x81", "\xC0\xAF", "\xED\xA0\x80",
        "\xF4\x90\x80\x80", "\xE2\x80\x94\xEF\xBD\x9E\xE3\x80\x9C\xC2\xA5", "\x80\xFF"}) {
    EXPECT_EQ(table_->utf8_to_cp932(text), host_->utf8_to_cp932(text)) << text;
  }
  for (const std::vector<uint8_t>& bytes :
       std::vector<std::vector<uint8_t>>{{0x83, 0x70, 0x83, 0x58},
                                         {0x95, 0x5C, 0x81},
                                         {0x81},
                                         {0xA0, 0xFD, 0x80, 0x5C},
                                         {0x88, 0x9F, 0xFA, 0x40, 0xED, 0x40}}) {
    EXPECT_EQ(table_->cp932_to_utf8(bytes), host_->cp932_to_utf8(bytes));
  }
}

}  // namespace

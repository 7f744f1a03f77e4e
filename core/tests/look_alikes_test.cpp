// The look-alikes that the Windows build maps itself must be what this
// host's code page 932 conversion makes of them, so that both builds key a
// typed password with the same bytes. The Windows build is run on the same
// characters under Wine.
#include <gtest/gtest.h>

#include "core/cp932_look_alikes.h"
#include "core/platform/platform.h"

namespace cod {
namespace {

std::string utf8_of(char16_t c) {
  if (c < 0x80) return std::string(1, char(c));
  if (c < 0x800) return {char(0xC0 | c >> 6), char(0x80 | (c & 0x3F))};
  return {char(0xE0 | c >> 12), char(0x80 | (c >> 6 & 0x3F)), char(0x80 | (c & 0x3F))};
}

TEST(Cp932LookAlikes, AreWhatTheHostConversionGives) {
  const std::unique_ptr<TextEncoding> encoding = make_platform_encoding();
  for (const LookAlike& alike : kCp932LookAlikes) {
    const std::vector<uint8_t> expected(alike.bytes.begin(),
                                        alike.bytes.begin() + (alike.bytes[1] ? 2 : 1));
    EXPECT_EQ(encoding->utf8_to_cp932(utf8_of(alike.character)), expected)
        << std::hex << int(alike.character);
  }
}

}  // namespace
}  // namespace cod

// The look-alikes that the Windows build maps itself must be what this
// host's code page 932 conversion makes of them, so that both builds key a
// typed password with the same bytes. The Windows build is run on the same
// characters under Wine.
#include <gtest/gtest.h>

#include "core/cp932_look_alikes.h"
#include "core/platform/platform.h"
#include "core/utf8.h"

namespace cod {
namespace {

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

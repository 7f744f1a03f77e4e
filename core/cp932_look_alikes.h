// Characters that input methods on Linux and macOS type where Windows input
// methods type a look-alike, and that the C library's code page 932 maps to
// the look-alike's bytes. The Windows build maps them the same way, so that
// a password typed on either system keys the same bytes.
#pragma once

#include <array>
#include <cstdint>

namespace cod {

struct LookAlike {
  char16_t character;
  std::array<uint8_t, 2> bytes;  // one byte when the second is 0
};

inline constexpr LookAlike kCp932LookAlikes[] = {
    {u'\u301C', {0x81, 0x60}},  // WAVE DASH, where Windows types FULLWIDTH TILDE
    {u'\u2016', {0x81, 0x61}},  // DOUBLE VERTICAL LINE, for PARALLEL TO
    {u'\u2212', {0x81, 0x7C}},  // MINUS SIGN, for FULLWIDTH HYPHEN-MINUS
    {u'\u00A2', {0x81, 0x91}},  // CENT SIGN, for FULLWIDTH CENT SIGN
    {u'\u00A3', {0x81, 0x92}},  // POUND SIGN, for FULLWIDTH POUND SIGN
    {u'\u00AC', {0x81, 0xCA}},  // NOT SIGN, for FULLWIDTH NOT SIGN
    {u'\u2014', {0x81, 0x5C}},  // EM DASH, for HORIZONTAL BAR
    {u'\u00A5', {0x5C, 0x00}},  // YEN SIGN, the yen key on a Japanese keyboard
    {u'\u203E', {0x7E, 0x00}},  // OVERLINE, the tilde key on a Japanese keyboard
};

}  // namespace cod

// Code page 932, the multibyte code page of the systems our files come from:
// what the stub needs to read a name as DOS reads it, and the core to read a
// stored name as the stub does. Freestanding, for both.
#pragma once

#include <stdint.h>

namespace cod {

// A lead byte begins a double-byte character, and the byte after it is the
// character's second half whatever its value (0x5C in many common ones).
// Lead bytes are 0x81-0x9F and 0xE0-0xFC; flipping bit 5 moves the two
// ranges next to each other (0xA1-0xDC), so that one unsigned compare
// tests both.
constexpr bool is_lead_byte(uint8_t b) {
  return uint8_t((b ^ 0x20) - 0xA1) < 0x3C;
}

}  // namespace cod

// The two password-keyed transforms of a cipher file: the name transform over
// the data block's base-name field and the payload cipher over the cipher body.
//
// Freestanding on purpose: the real-mode DOS stub includes this header as well
// as the host programs, so it uses no standard library, no exceptions and
// nothing that needs a runtime.
#pragma once

#include <stdint.h>

namespace cod {

// Width of the scrambled base-name field in the stub data block.
inline constexpr uint8_t kNameFieldSize = 8;

// Stored byte that ends the name: the padding of a short name is plain spaces.
inline constexpr uint8_t kNamePad = 0x20;

// Stream steps of the transforms: `*p++` for plain pointers. The DOS stub
// passes pointer types of its own, with overloads found beside them.
template <typename Bytes>
inline uint8_t next_byte(Bytes& p) {
  return *p++;
}
template <typename Bytes>
inline void put_byte(Bytes& p, uint8_t b) {
  *p++ = b;
}

// Turns the stored base-name field back into the base name, in place. The
// first byte is keyed with `key` (the password's second byte), every further
// byte with the stored byte before it. A stored space ends the name and is
// tested before any XOR, so padding is never touched.
template <typename Bytes>
inline void unscramble_name(Bytes field, uint8_t key) {
  const Bytes end = field + kNameFieldSize;
  for (; field != end; ++field) {
    const uint8_t stored = *field;
    if (stored == kNamePad) break;
    *field = stored ^ key;
    key = stored;
  }
}

// Payload cipher state carried from one buffer to the next, so that the body
// may be cut into buffers anywhere without changing the result. `Index` is the
// type of the password length and key cursor (16 bits in the stub).
template <typename Index>
struct PayloadCipher {
  uint8_t state;
  Index cursor;

  // `length` >= 2; only its low 8 bits enter the state.
  template <typename Key>
  void begin(Key password, Index length) {
    cursor = length - 1;
    state = uint8_t(length) ^ password[cursor];
  }

  // Deciphers `count` bytes of `in` into `out` (they may be the same buffer).
  // The key runs backwards through the password, over and over. State and
  // key are kept in locals so that writes to `out` cannot alias them.
  template <typename Key, typename In, typename Out, typename Count>
  void decipher(Key password, Index length, In in, Out out, Count count) {
    uint8_t s = state;
    Index j = cursor;
    for (; count != 0; --count) {
      const uint8_t x = next_byte(in);
      const uint8_t p = uint8_t(x - s) ^ password[j];
      put_byte(out, p);
      s = p ^ uint8_t(-x);
      if (j == 0) j = length;
      --j;
    }
    state = s;
    cursor = j;
  }
};

}  // namespace cod

// The bit-plane form of the payload cipher, one tile at a time.
//
// The serial loop chains every byte to the one before: with c = key XOR -x
// known in advance, the state update is s' = (x - s) XOR c. That update is a
// T-function: bit k of s' depends only on bits 0..k of s, x and c. Bit k of
// x - s is x[k] XOR s[k] XOR b[k], where b[k] is the borrow out of the lower
// bits, b[0] = 0 and b[k+1] = majority(NOT x[k], s[k], b[k]). So
//
//   s'[k] = s[k] XOR t[k],   t[k] = (x XOR c)[k] XOR b[k],
//
// and once the borrows into bit k are known for every position of the tile,
// bit plane k of all states is a prefix XOR of t[k] over the positions, seeded
// with bit k of the state entering the tile. Plane 0 has no borrow; each
// plane's states give the borrows of the next. Eight prefix-XOR passes give
// every state; the data bytes p = (x - s) XOR key then follow in SIMD.
//
// A tile function holds the bit planes of one tile in its own stack buffers,
// plane k as kTileBytes / 64 little-endian 64-bit words (position n at bit n
// mod 64 of word n / 64). These translation units are compiled for their
// instruction sets alone and include no standard library templates, so that
// no code built for a wider CPU can stand in for code the others share.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace cod::bitplane {

// Positions per tile: 64 words per plane, so the parities of one plane's words
// fit one 64-bit word.
inline constexpr size_t kTileBytes = 4096;

// Deciphers kTileBytes bytes of `in` into `out` (the same memory or disjoint);
// `keys` holds the key byte of each position. Takes the state entering the
// tile and returns the state after it.
using TileFunction = uint8_t (*)(const uint8_t* in, uint8_t* out, const uint8_t* keys,
                                 uint8_t state);

// Needs AVX2.
uint8_t decipher_tile_avx2(const uint8_t* in, uint8_t* out, const uint8_t* keys, uint8_t state);

// Needs AVX-512 F, BW and VBMI, GFNI and VPCLMULQDQ.
uint8_t decipher_tile_avx512(const uint8_t* in, uint8_t* out, const uint8_t* keys, uint8_t state);

}  // namespace cod::bitplane

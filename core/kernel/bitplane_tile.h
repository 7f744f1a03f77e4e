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
// The passes are exposed one by one so that a long run of tiles can be cut
// into chunks on several threads: a chunk's plane k can be worked out from a
// guessed entering bit of 0, and when the true bit turns out to be 1 the whole
// plane of that chunk is flipped. The flip is applied when the next plane's
// borrows are taken and when the states become bytes, never by rewriting the
// plane.
//
// Plane k of a tile is kTileWords little-endian 64-bit words (position n at
// bit n mod 64 of word n / 64). The stage translation units are compiled for
// their instruction sets alone and include no standard library templates, so
// that no code built for a wider CPU can stand in for code the others share.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace cod::bitplane {

// Positions per tile: 64 words per plane, so the parities of one plane's words
// fit one 64-bit word.
inline constexpr size_t kTileBytes = 4096;
inline constexpr size_t kTileWords = kTileBytes / 64;
inline constexpr int kPlanes = 8;

struct alignas(64) TilePlanes {
  uint64_t x[kPlanes][kTileWords];  // the cipher bytes' bits
  // Plane k holds the bits of cipher XOR key XOR -cipher until plane k is
  // worked, and the states' bits (up to the plane's flip) from then on: one
  // array for both keeps a chunk's planes small enough for the core's cache.
  uint64_t ys[kPlanes][kTileWords];
  uint64_t borrow[kTileWords];  // into the last plane worked
};

struct TileStages {
  // Fills x and the mix in ys from kTileBytes cipher bytes and the key byte
  // of each position, and clears the borrows.
  void (*split)(const uint8_t* in, const uint8_t* keys, TilePlanes& planes);
  // Plane k's states, in place of its mix, from `entering`, its bit in the
  // state entering the tile; for k > 0 first takes the borrows into bit k
  // from plane k - 1, whose true bits are ys[k - 1] flipped when
  // `flip_below`. Returns plane k's bit in the state after the tile.
  bool (*plane)(TilePlanes& planes, int k, bool flip_below, bool entering);
  // The data bytes, with the planes set in `flips` taken as flipped.
  void (*join)(const TilePlanes& planes, const uint8_t* in, const uint8_t* keys, uint8_t flips,
               uint8_t* out);
};

// Each instruction set's stages, or its whole tile, are defined by a file of
// their own and reach the kernel through its row in the table of paths
// (kernel_path.h).

// Deciphers kTileBytes bytes of `in` into `out` (the same memory or disjoint)
// on one thread. Takes the state entering the tile and returns the state
// after it.
uint8_t decipher_tile(const TileStages& stages, const uint8_t* in, uint8_t* out,
                      const uint8_t* keys, uint8_t state);

}  // namespace cod::bitplane

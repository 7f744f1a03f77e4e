// The bit-plane tile on NEON (every 64-bit ARM core, and the 32-bit ones that
// report it), with instructions that both the 32- and the 64-bit instruction
// sets have.
//
// The planes are worked as on SSE2, 128 positions at a time. NEON has no
// byte mask to take a plane out of the bytes, so both ways between bytes and
// planes go through the same two transposes: an 8x8 bit transpose turns the
// 8 bytes of 8 positions into one qword with plane k in byte k, and an 8x8
// byte transpose of 8 such qwords gives the planes of 64 positions, plane k in
// qword k. Each transpose undoes itself, so the way back to bytes is the same
// two in the other order.
#include <arm_neon.h>

#include "core/kernel/bitplane_tile.h"

namespace cod::bitplane {
namespace {

// The helpers are inlined whatever the optimizer would choose: their arrays
// of registers then stay in registers instead of going through the stack.

constexpr int kGroups = int(kTileBytes) / 128;  // of 128 positions: one register per plane
constexpr int kGroupWords = 2;
constexpr int kPrefetchAhead = 2 * int(kTileBytes);

[[gnu::always_inline]] inline uint64x2_t load(const uint64_t* words) {
  return vld1q_u64(words);
}

[[gnu::always_inline]] inline void store(uint64_t* words, uint64x2_t v) {
  vst1q_u64(words, v);
}

// Swaps bits (i, j) and (j, i) of the 8x8 matrix in each qword, bit 8i + j.
template <int kShift>
[[gnu::always_inline]] inline uint64x2_t swap_bits(uint64x2_t v, uint64_t mask) {
  const uint64x2_t t = vandq_u64(veorq_u64(v, vshrq_n_u64(v, kShift)), vdupq_n_u64(mask));
  return veorq_u64(veorq_u64(v, t), vshlq_n_u64(t, kShift));
}

[[gnu::always_inline]] inline uint64x2_t transpose_bits(uint64x2_t v) {
  v = swap_bits<7>(v, 0x00AA00AA00AA00AAull);
  v = swap_bits<14>(v, 0x0000CCCC0000CCCCull);
  return swap_bits<28>(v, 0x00000000F0F0F0F0ull);
}

// Byte j of row i becomes byte i of row j.
[[gnu::always_inline]] inline void transpose_bytes(const uint8x8_t in[8], uint8x8_t out[8]) {
  uint8x8x2_t pairs[4];
#pragma GCC unroll 4
  for (int i = 0; i < 4; ++i) pairs[i] = vtrn_u8(in[2 * i], in[2 * i + 1]);
  uint16x4x2_t quads[4];
#pragma GCC unroll 2
  for (int h = 0; h < 2; ++h) {
#pragma GCC unroll 2
    for (int odd = 0; odd < 2; ++odd) {
      quads[2 * h + odd] = vtrn_u16(vreinterpret_u16_u8(pairs[2 * h].val[odd]),
                                    vreinterpret_u16_u8(pairs[2 * h + 1].val[odd]));
    }
  }
  // quads[2h + odd].val[high]: rows 4h..4h + 3 of byte columns 2 * high + odd
  // (mod 4), four at a time.
#pragma GCC unroll 2
  for (int odd = 0; odd < 2; ++odd) {
#pragma GCC unroll 2
    for (int high = 0; high < 2; ++high) {
      const uint32x2x2_t octets = vtrn_u32(vreinterpret_u32_u16(quads[odd].val[high]),
                                           vreinterpret_u32_u16(quads[2 + odd].val[high]));
      out[2 * high + odd] = vreinterpret_u8_u32(octets.val[0]);
      out[2 * high + odd + 4] = vreinterpret_u8_u32(octets.val[1]);
    }
  }
}

// The planes of 64 positions, qword k plane k, from their bytes (a 64-byte
// row), and the bytes back from the planes.
[[gnu::always_inline]] inline void bytes_to_planes(const uint8x16_t bytes[4], uint64_t* plane_words,
                                                   size_t stride) {
  uint8x8_t rows[8], planes[8];
#pragma GCC unroll 4
  for (int q = 0; q < 4; ++q) {
    const uint64x2_t octets = transpose_bits(vreinterpretq_u64_u8(bytes[q]));
    rows[2 * q] = vreinterpret_u8_u64(vget_low_u64(octets));
    rows[2 * q + 1] = vreinterpret_u8_u64(vget_high_u64(octets));
  }
  transpose_bytes(rows, planes);
#pragma GCC unroll 8
  for (int k = 0; k < kPlanes; ++k)
    vst1_u8(reinterpret_cast<uint8_t*>(plane_words + k * stride), planes[k]);
}

void split(const uint8_t* in, const uint8_t* keys, TilePlanes& planes) {
  constexpr size_t kStride = kTileWords;  // from one plane's word to the next plane's
  for (size_t w = 0; w < kTileWords; ++w) {
    __builtin_prefetch(in + 64 * w + kPrefetchAhead);
    uint8x16_t x[4], y[4];
#pragma GCC unroll 4
    for (int q = 0; q < 4; ++q) {
      x[q] = vld1q_u8(in + 64 * w + 16 * q);
      const uint8x16_t negated = vsubq_u8(vdupq_n_u8(0), x[q]);
      y[q] = veorq_u8(veorq_u8(vld1q_u8(keys + 64 * w + 16 * q), negated), x[q]);
    }
    bytes_to_planes(x, &planes.x[0][w], kStride);
    bytes_to_planes(y, &planes.ys[0][w], kStride);
    planes.borrow[w] = 0;
  }
}

// Bit i of each qword becomes the XOR of its bits 0..i.
[[gnu::always_inline]] inline uint64x2_t prefix_xor_words(uint64x2_t v) {
  v = veorq_u64(v, vshlq_n_u64(v, 1));
  v = veorq_u64(v, vshlq_n_u64(v, 2));
  v = veorq_u64(v, vshlq_n_u64(v, 4));
  v = veorq_u64(v, vshlq_n_u64(v, 8));
  v = veorq_u64(v, vshlq_n_u64(v, 16));
  return veorq_u64(v, vshlq_n_u64(v, 32));
}

[[gnu::always_inline]] inline uint64_t prefix_xor(uint64_t v) {
#pragma GCC unroll 16
  for (int shift = 1; shift < 64; shift *= 2) v ^= v << shift;
  return v;
}

// All ones in qword i where bit i of `bits` is set, for i = 0 and 1.
[[gnu::always_inline]] inline uint64x2_t expand_pair(uint64_t bits) {
  return vcombine_u64(vcreate_u64(0 - (bits & 1)), vcreate_u64(0 - (bits >> 1 & 1)));
}

bool plane(TilePlanes& planes, int k, bool flip_below, bool entering) {
  const uint64x2_t below_flip = vdupq_n_u64(flip_below ? ~uint64_t(0) : 0);
  uint64_t parities = 0;
#pragma GCC unroll 32
  for (int g = 0; g < kGroups; ++g) {
    uint64_t* borrow_words = planes.borrow + kGroupWords * g;
    uint64x2_t b = load(borrow_words);
    if (k > 0) {
      // The borrow out of bit k - 1 of x - s: majority(NOT x, s, borrow in).
      const uint64x2_t x = load(planes.x[k - 1] + kGroupWords * g);
      const uint64x2_t s = veorq_u64(load(planes.ys[k - 1] + kGroupWords * g), below_flip);
      const uint64x2_t either = vorrq_u64(s, b);
      b = vorrq_u64(vandq_u64(s, b), vbicq_u64(either, x));
      store(borrow_words, b);
    }
    const uint64x2_t t = veorq_u64(load(planes.ys[k] + kGroupWords * g), b);
    const uint64x2_t inclusive = prefix_xor_words(t);
    store(planes.ys[k] + kGroupWords * g, veorq_u64(inclusive, t));
    const uint64x2_t signs = vshrq_n_u64(inclusive, 63);
    parities |= (vgetq_lane_u64(signs, 0) | vgetq_lane_u64(signs, 1) << 1) << (kGroupWords * g);
  }
  // Bit w: plane k of the state entering word w.
  const uint64_t words = prefix_xor(parities);
  const uint64_t entering_words = words << 1 ^ (0 - uint64_t(entering));
#pragma GCC unroll 32
  for (int g = 0; g < kGroups; ++g) {
    uint64_t* s_words = planes.ys[k] + kGroupWords * g;
    store(s_words, veorq_u64(load(s_words), expand_pair(entering_words >> (2 * g))));
  }
  return entering != bool(words >> 63);
}

void join(const TilePlanes& planes, const uint8_t* in, const uint8_t* keys, uint8_t flips,
          uint8_t* out) {
  const uint8x16_t flipped = vdupq_n_u8(flips);
  for (size_t w = 0; w < kTileWords; ++w) {
    uint8x8_t rows[8], octets[8];
#pragma GCC unroll 8
    for (int k = 0; k < kPlanes; ++k) {
      rows[k] = vld1_u8(reinterpret_cast<const uint8_t*>(&planes.ys[k][w]));
    }
    transpose_bytes(rows, octets);
    const size_t at = 64 * w;
    __builtin_prefetch(out + at + kPrefetchAhead, 1);
#pragma GCC unroll 4
    for (int q = 0; q < 4; ++q) {
      const uint64x2_t pair =
          vcombine_u64(vreinterpret_u64_u8(octets[2 * q]), vreinterpret_u64_u8(octets[2 * q + 1]));
      const uint8x16_t states = veorq_u8(vreinterpretq_u8_u64(transpose_bits(pair)), flipped);
      const uint8x16_t data =
          veorq_u8(vsubq_u8(vld1q_u8(in + at + 16 * q), states), vld1q_u8(keys + at + 16 * q));
      vst1q_u8(out + at + 16 * q, data);
    }
  }
}

}  // namespace

extern const TileStages kNeonStages = {split, plane, join};

}  // namespace cod::bitplane

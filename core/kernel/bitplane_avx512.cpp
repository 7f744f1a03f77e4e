// The bit-plane tile on AVX-512 with GFNI and VPCLMULQDQ.
//
// A group of 512 positions (eight 64-byte chunks) becomes eight registers,
// one per bit plane: GFNI transposes the 8x8 bit matrix of every 8 bytes, and
// a three-stage network of two-register byte permutes gathers each plane's
// bytes into one register. Within a plane, carry-less multiplication by all
// ones gives the prefix XOR of every 64-bit word; the parities of the tile's
// 64 words then give each word the XOR of all positions before it.
//
// It works a tile whole, on one thread. Chunks shared among threads go
// through the AVX2 stages instead, which every CPU with these extensions
// also has.
#include <immintrin.h>

#include "core/kernel/bitplane_tile.h"

namespace cod::bitplane {
namespace {

constexpr int kGroupBytes = 512;
constexpr int kGroups = int(kTileBytes) / kGroupBytes;
constexpr int kWords = int(kTileBytes) / 64;
constexpr int kGroupWords = kGroupBytes / 64;
// How far ahead of the tile to ask for input and output lines: the planes'
// arithmetic leaves memory idle otherwise.
constexpr int kPrefetchAhead = 2 * int(kTileBytes);

// Where one byte of a group transpose lies: register and byte within it.
struct Place {
  int reg;
  int byte;
};

// The byte holding plane k of octet q (positions 8q..8q+7) of chunk c, after
// `stage` of the three exchanges from chunk registers (stage 0: register c,
// byte 8q + k) to plane registers (stage 3: register k, byte 8c + q). Stage s
// has swapped the low s bits of the register number (c) with those of the
// byte's plane field (k).
constexpr Place forward_place(int stage, int c, int q, int k) {
  if (stage == 3) return {k, 8 * c + q};
  const int low = (1 << stage) - 1;
  return {(c & ~low) | (k & low), 8 * q + ((k & ~low) | (c & low))};
}

// The way back runs the same stages in reverse, with the plane registers
// loaded in reverse order: GFNI's transpose takes the planes in a qword from
// the high byte down.
constexpr Place backward_place(int stage, int c, int q, int k) {
  return forward_place(3 - stage, c, q, 7 - k);
}

struct ByteIndex {
  alignas(64) uint8_t v[64];
};

// Per stage and output register, the two-register byte permute index: bit 6
// picks the partner with the exchanged register bit set.
struct Network {
  ByteIndex step[3][kPlanes];
  int bit[3];
};

template <bool kForward>
constexpr Network make_network() {
  Network n{};
  for (int s = 0; s < 3; ++s) {
    n.bit[s] = kForward ? s : 2 - s;
    for (int c = 0; c < 8; ++c) {
      for (int q = 0; q < 8; ++q) {
        for (int k = 0; k < 8; ++k) {
          const Place from = kForward ? forward_place(s, c, q, k) : backward_place(s, c, q, k);
          const Place to =
              kForward ? forward_place(s + 1, c, q, k) : backward_place(s + 1, c, q, k);
          n.step[s][to.reg].v[to.byte] = uint8_t(from.byte | ((from.reg >> n.bit[s]) & 1) << 6);
        }
      }
    }
  }
  return n;
}

constexpr Network kForwardNetwork = make_network<true>();
constexpr Network kBackwardNetwork = make_network<false>();

inline void permute(__m512i v[kPlanes], const Network& n) {
#pragma GCC unroll 16
  for (int s = 0; s < 3; ++s) {
    const int bit = 1 << n.bit[s];
    __m512i w[kPlanes];
#pragma GCC unroll 16
    for (int r = 0; r < kPlanes; ++r) {
      const __m512i index = _mm512_load_si512(n.step[s][r].v);
      w[r] = _mm512_permutex2var_epi8(v[r & ~bit], index, v[r | bit]);
    }
#pragma GCC unroll 16
    for (int r = 0; r < kPlanes; ++r) v[r] = w[r];
  }
}

// With the data as the matrix, byte j of each qword of the result takes bit j
// of every source byte, the last source byte in bit 0.
__m512i transpose_bits(__m512i v) {
  return _mm512_gf2p8affine_epi64_epi8(_mm512_set1_epi64(0x8040201008040201), v, 0);
}

// Reverses the bytes of every qword, so that transpose_bits puts position
// 8q + i at bit i.
__m512i reverse_octets(__m512i v) {
  const __m512i order = _mm512_set4_epi32(0x08090a0b, 0x0c0d0e0f, 0x00010203, 0x04050607);
  return _mm512_shuffle_epi8(v, order);
}

// The truth table of f(a, b, c) as a ternary-logic immediate.
constexpr int ternary(bool (*f)(bool, bool, bool)) {
  int imm = 0;
  for (int i = 0; i < 8; ++i) imm |= f(i & 4, i & 2, i & 1) << i;
  return imm;
}
constexpr int kXor3 = ternary([](bool a, bool b, bool c) { return a != (b != c); });
// The borrow out of bit k of x - s given the borrow into it: (x, s, borrow).
constexpr int kBorrow = ternary([](bool x, bool s, bool b) { return int(!x) + s + b >= 2; });

using Planes = uint64_t[kPlanes][kWords];

void to_planes(const uint8_t* in, const uint8_t* keys, Planes& x_planes, Planes& y_planes) {
  for (int g = 0; g < kGroups; ++g) {
    __m512i x[kPlanes], y[kPlanes];
#pragma GCC unroll 16
    for (int c = 0; c < kPlanes; ++c) {
      const int at = g * kGroupBytes + c * 64;
      __builtin_prefetch(in + at + kPrefetchAhead);
      const __m512i cipher = _mm512_loadu_si512(in + at);
      const __m512i key = _mm512_loadu_si512(keys + at);
      const __m512i negated = _mm512_sub_epi8(_mm512_setzero_si512(), cipher);
      x[c] = transpose_bits(reverse_octets(cipher));
      y[c] = transpose_bits(reverse_octets(_mm512_ternarylogic_epi64(key, negated, cipher, kXor3)));
    }
    permute(x, kForwardNetwork);
    permute(y, kForwardNetwork);
#pragma GCC unroll 16
    for (int k = 0; k < kPlanes; ++k) {
      _mm512_store_si512(x_planes[k] + g * kGroupWords, x[k]);
      _mm512_store_si512(y_planes[k] + g * kGroupWords, y[k]);
    }
  }
}

uint64_t prefix_xor(uint64_t bits) {
  const __m128i product =
      _mm_clmulepi64_si128(_mm_cvtsi64_si128(int64_t(bits)), _mm_set1_epi64x(-1), 0x00);
  return uint64_t(_mm_cvtsi128_si64(product));
}

uint8_t to_states(const Planes& x_planes, const Planes& y_planes, Planes& s_planes, uint8_t state) {
  const __m512i ones = _mm512_set1_epi64(-1);
  __m512i borrow[kGroups];
#pragma GCC unroll 16
  for (int g = 0; g < kGroups; ++g) borrow[g] = _mm512_setzero_si512();
  for (int k = 0; k < kPlanes; ++k) {
    __m512i t[kGroups], inclusive[kGroups];
    uint64_t parities = 0;
#pragma GCC unroll 16
    for (int g = 0; g < kGroups; ++g) {
      t[g] = _mm512_xor_si512(_mm512_load_si512(y_planes[k] + g * kGroupWords), borrow[g]);
      const __m512i low = _mm512_clmulepi64_epi128(t[g], ones, 0x00);
      const __m512i high = _mm512_clmulepi64_epi128(t[g], ones, 0x01);
      inclusive[g] = _mm512_mask_unpacklo_epi64(low, 0xAA, low, high);
      parities |= uint64_t(_mm512_cmplt_epi64_mask(inclusive[g], _mm512_setzero_si512()))
                  << (g * kGroupWords);
    }
    // Bit w: plane k of the state entering word w.
    const uint64_t words = prefix_xor(parities);
    const uint64_t entering = words << 1 ^ (0 - uint64_t(state >> k & 1));
    state ^= uint8_t((words >> 63) << k);
#pragma GCC unroll 16
    for (int g = 0; g < kGroups; ++g) {
      const __m512i exclusive = _mm512_xor_si512(inclusive[g], t[g]);
      const __mmask8 flip = __mmask8(entering >> (g * kGroupWords));
      const __m512i s = _mm512_mask_xor_epi64(exclusive, flip, exclusive, ones);
      _mm512_store_si512(s_planes[k] + g * kGroupWords, s);
      if (k == kPlanes - 1) continue;
      const __m512i x = _mm512_load_si512(x_planes[k] + g * kGroupWords);
      borrow[g] = _mm512_ternarylogic_epi64(x, s, borrow[g], kBorrow);
    }
  }
  return state;
}

void from_states(const Planes& s_planes, const uint8_t* in, const uint8_t* keys, uint8_t* out) {
  for (int g = 0; g < kGroups; ++g) {
    __m512i s[kPlanes];
#pragma GCC unroll 16
    for (int k = 0; k < kPlanes; ++k) {
      s[kPlanes - 1 - k] = _mm512_load_si512(s_planes[k] + g * kGroupWords);
    }
    permute(s, kBackwardNetwork);
#pragma GCC unroll 16
    for (int c = 0; c < kPlanes; ++c) {
      const int at = g * kGroupBytes + c * 64;
      const __m512i cipher = _mm512_loadu_si512(in + at);
      const __m512i key = _mm512_loadu_si512(keys + at);
      __builtin_prefetch(out + at + kPrefetchAhead, 1);
      const __m512i data = _mm512_sub_epi8(cipher, transpose_bits(s[c]));
      _mm512_storeu_si512(out + at, _mm512_xor_si512(data, key));
    }
  }
}

}  // namespace

uint8_t decipher_tile_avx512(const uint8_t* in, uint8_t* out, const uint8_t* keys, uint8_t state) {
  alignas(64) Planes x_planes, y_planes, s_planes;
  to_planes(in, keys, x_planes, y_planes);
  state = to_states(x_planes, y_planes, s_planes, state);
  from_states(s_planes, in, keys, out);
  return state;
}

}  // namespace cod::bitplane

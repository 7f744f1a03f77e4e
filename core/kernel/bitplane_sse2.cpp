// The bit-plane tile on SSE2, for processors without AVX2 (the 32-bit
// Windows build meets many of them).
//
// The same steps as the AVX2 tile, 128 positions at a time. SSE2 has no byte
// shuffle, so the way back from planes to bytes is an interleave of the eight
// planes' bytes (three rounds of unpacks) that puts byte m of every plane into
// qword m, followed by the same 8x8 bit transpose.
#include <emmintrin.h>

#include "core/kernel/bitplane_tile.h"

namespace cod::bitplane {
namespace {

constexpr int kGroups = int(kTileBytes) / 128;  // of 128 positions: one register per plane
constexpr int kGroupWords = 2;
constexpr int kPrefetchAhead = 2 * int(kTileBytes);

__m128i load(const uint64_t* words) {
  return _mm_load_si128(reinterpret_cast<const __m128i*>(words));
}

void store(uint64_t* words, __m128i v) {
  _mm_store_si128(reinterpret_cast<__m128i*>(words), v);
}

__m128i load_bytes(const uint8_t* bytes) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
}

void split(const uint8_t* in, const uint8_t* keys, TilePlanes& planes) {
  for (size_t w = 0; w < kTileWords; ++w) {
    __builtin_prefetch(in + 64 * w + kPrefetchAhead);
    __m128i x[4], y[4];
#pragma GCC unroll 4
    for (int q = 0; q < 4; ++q) {
      x[q] = load_bytes(in + 64 * w + 16 * q);
      const __m128i negated = _mm_sub_epi8(_mm_setzero_si128(), x[q]);
      y[q] = _mm_xor_si128(_mm_xor_si128(load_bytes(keys + 64 * w + 16 * q), negated), x[q]);
    }
// From the top bit down, doubling each byte to bring the next bit up.
#pragma GCC unroll 16
    for (int k = kPlanes - 1; k >= 0; --k) {
      uint64_t x_word = 0, y_word = 0;
#pragma GCC unroll 4
      for (int q = 0; q < 4; ++q) {
        x_word |= uint64_t(uint32_t(_mm_movemask_epi8(x[q]))) << (16 * q);
        y_word |= uint64_t(uint32_t(_mm_movemask_epi8(y[q]))) << (16 * q);
        x[q] = _mm_add_epi8(x[q], x[q]);
        y[q] = _mm_add_epi8(y[q], y[q]);
      }
      planes.x[k][w] = x_word;
      planes.ys[k][w] = y_word;
    }
    planes.borrow[w] = 0;
  }
}

// Bit i of each qword becomes the XOR of its bits 0..i.
__m128i prefix_xor_words(__m128i v) {
  v = _mm_xor_si128(v, _mm_slli_epi64(v, 1));
  v = _mm_xor_si128(v, _mm_slli_epi64(v, 2));
  v = _mm_xor_si128(v, _mm_slli_epi64(v, 4));
  v = _mm_xor_si128(v, _mm_slli_epi64(v, 8));
  v = _mm_xor_si128(v, _mm_slli_epi64(v, 16));
  return _mm_xor_si128(v, _mm_slli_epi64(v, 32));
}

uint64_t prefix_xor(uint64_t v) {
#pragma GCC unroll 16
  for (int shift = 1; shift < 64; shift *= 2) v ^= v << shift;
  return v;
}

// All ones in qword i where bit i of `bits` is set, for i = 0 and 1.
__m128i expand_pair(uint64_t bits) {
  const __m128i spread = _mm_set1_epi32(int(bits & 3));
  const __m128i select = _mm_set_epi32(2, 2, 1, 1);
  return _mm_cmpeq_epi32(_mm_and_si128(spread, select), select);
}

bool plane(TilePlanes& planes, int k, bool flip_below, bool entering) {
  const __m128i below_flip = _mm_set1_epi32(flip_below ? -1 : 0);
  uint64_t parities = 0;
#pragma GCC unroll 32
  for (int g = 0; g < kGroups; ++g) {
    uint64_t* borrow_words = planes.borrow + kGroupWords * g;
    __m128i b = load(borrow_words);
    if (k > 0) {
      // The borrow out of bit k - 1 of x - s: majority(NOT x, s, borrow in).
      const __m128i x = load(planes.x[k - 1] + kGroupWords * g);
      const __m128i s = _mm_xor_si128(load(planes.ys[k - 1] + kGroupWords * g), below_flip);
      const __m128i either = _mm_or_si128(s, b);
      b = _mm_or_si128(_mm_and_si128(s, b), _mm_andnot_si128(x, either));
      store(borrow_words, b);
    }
    const __m128i t = _mm_xor_si128(load(planes.ys[k] + kGroupWords * g), b);
    const __m128i inclusive = prefix_xor_words(t);
    store(planes.ys[k] + kGroupWords * g, _mm_xor_si128(inclusive, t));
    const int signs = _mm_movemask_pd(_mm_castsi128_pd(inclusive));
    parities |= uint64_t(signs) << (kGroupWords * g);
  }
  // Bit w: plane k of the state entering word w.
  const uint64_t words = prefix_xor(parities);
  const uint64_t entering_words = words << 1 ^ (0 - uint64_t(entering));
#pragma GCC unroll 32
  for (int g = 0; g < kGroups; ++g) {
    uint64_t* s_words = planes.ys[k] + kGroupWords * g;
    store(s_words, _mm_xor_si128(load(s_words), expand_pair(entering_words >> (2 * g))));
  }
  return entering != bool(words >> 63);
}

// Swaps bits (i, j) and (j, i) of the 8x8 matrix in each qword, bit 8i + j.
template <int kShift>
__m128i swap_bits(__m128i v, __m128i mask) {
  const __m128i t = _mm_and_si128(_mm_xor_si128(v, _mm_srli_epi64(v, kShift)), mask);
  return _mm_xor_si128(_mm_xor_si128(v, t), _mm_slli_epi64(t, kShift));
}

__m128i transpose_bits(__m128i v) {
  v = swap_bits<7>(v, _mm_set_epi32(0x00AA00AA, 0x00AA00AA, 0x00AA00AA, 0x00AA00AA));
  v = swap_bits<14>(v, _mm_set_epi32(0x0000CCCC, 0x0000CCCC, 0x0000CCCC, 0x0000CCCC));
  return swap_bits<28>(v, _mm_set_epi32(0, int(0xF0F0F0F0), 0, int(0xF0F0F0F0)));
}

// From the planes of 128 positions, s[k], to r[j]: qwords holding byte 2j and
// byte 2j + 1 of every plane, plane k in byte k. Each round of unpacks
// doubles the run of planes that sit together for one byte index.
void interleave_planes(const __m128i s[kPlanes], __m128i r[kPlanes]) {
  __m128i two[8], four[8];
  // two[i]: planes 2i, 2i + 1 for byte indices 0..7; two[i + 4]: for 8..15.
#pragma GCC unroll 4
  for (int i = 0; i < 4; ++i) {
    two[i] = _mm_unpacklo_epi8(s[2 * i], s[2 * i + 1]);
    two[i + 4] = _mm_unpackhi_epi8(s[2 * i], s[2 * i + 1]);
  }
  // four[h + 2i + 0/1]: planes 4i..4i + 3 for the lower and upper four byte
  // indices of half h (h = 0: indices 0..7, h = 4: 8..15).
#pragma GCC unroll 2
  for (int h = 0; h < 8; h += 4) {
#pragma GCC unroll 2
    for (int i = 0; i < 2; ++i) {
      four[h + 2 * i] = _mm_unpacklo_epi16(two[h + 2 * i], two[h + 2 * i + 1]);
      four[h + 2 * i + 1] = _mm_unpackhi_epi16(two[h + 2 * i], two[h + 2 * i + 1]);
    }
  }
  // Planes 0..3 beside planes 4..7: r[h + 2q] and r[h + 2q + 1] for the two
  // pairs of byte indices in quarter q of half h.
#pragma GCC unroll 2
  for (int h = 0; h < 8; h += 4) {
#pragma GCC unroll 2
    for (int q = 0; q < 2; ++q) {
      r[h + 2 * q] = _mm_unpacklo_epi32(four[h + q], four[h + q + 2]);
      r[h + 2 * q + 1] = _mm_unpackhi_epi32(four[h + q], four[h + q + 2]);
    }
  }
}

void join(const TilePlanes& planes, const uint8_t* in, const uint8_t* keys, uint8_t flips,
          uint8_t* out) {
  const __m128i flipped = _mm_set1_epi8(char(flips));
  for (int g = 0; g < kGroups; ++g) {
    __m128i s[kPlanes], octets[kPlanes];
#pragma GCC unroll 16
    for (int k = 0; k < kPlanes; ++k) s[k] = load(planes.ys[k] + kGroupWords * g);
    interleave_planes(s, octets);
#pragma GCC unroll 16
    for (int j = 0; j < 8; ++j) {
      const __m128i states = _mm_xor_si128(transpose_bits(octets[j]), flipped);
      const int at = 128 * g + 16 * j;
      __builtin_prefetch(out + at + kPrefetchAhead, 1);
      const __m128i data =
          _mm_xor_si128(_mm_sub_epi8(load_bytes(in + at), states), load_bytes(keys + at));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at), data);
    }
  }
}

}  // namespace

extern const TileStages kSse2Stages = {split, plane, join};

}  // namespace cod::bitplane

// The bit-plane tile on AVX2.
//
// Byte masks take each bit plane of 32 positions at a time out of the bytes.
// Within a plane, a shift ladder gives the prefix XOR of every 64-bit word;
// the parities of the tile's 64 words then give each word the XOR of all
// positions before it. On the way back, a dword transpose and a byte shuffle
// put the eight planes of 8 positions into one qword, and an 8x8 bit
// transpose turns that qword into the 8 state bytes.
#include <immintrin.h>

#include "core/kernel/bitplane_tile.h"

namespace cod::bitplane {
namespace {

constexpr int kGroups = int(kTileBytes) / 256;  // of 256 positions: one register per plane
constexpr int kGroupWords = 4;
// How far ahead of the tile to ask for input and output lines: the planes'
// arithmetic leaves memory idle otherwise.
constexpr int kPrefetchAhead = 2 * int(kTileBytes);

// The cipher bytes of 32 positions, and in `y` their mix cipher XOR key XOR
// -cipher, whose planes the states are prefix XORs of.
__m256i cipher_and_mix(const uint8_t* in, const uint8_t* keys, __m256i& y) {
  const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
  const __m256i key = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(keys));
  const __m256i negated = _mm256_sub_epi8(_mm256_setzero_si256(), x);
  y = _mm256_xor_si256(_mm256_xor_si256(key, negated), x);
  return x;
}

void split(const uint8_t* in, const uint8_t* keys, TilePlanes& planes) {
  for (size_t w = 0; w < kTileWords; ++w) {
    __builtin_prefetch(in + 64 * w + kPrefetchAhead);
    __m256i y_low, y_high;
    __m256i x_low = cipher_and_mix(in + 64 * w, keys + 64 * w, y_low);
    __m256i x_high = cipher_and_mix(in + 64 * w + 32, keys + 64 * w + 32, y_high);
// From the top bit down, doubling each byte to bring the next bit up.
#pragma GCC unroll 16
    for (int k = kPlanes - 1; k >= 0; --k) {
      planes.x[k][w] = uint32_t(_mm256_movemask_epi8(x_low)) |
                       uint64_t(uint32_t(_mm256_movemask_epi8(x_high))) << 32;
      planes.ys[k][w] = uint32_t(_mm256_movemask_epi8(y_low)) |
                        uint64_t(uint32_t(_mm256_movemask_epi8(y_high))) << 32;
      x_low = _mm256_add_epi8(x_low, x_low);
      x_high = _mm256_add_epi8(x_high, x_high);
      y_low = _mm256_add_epi8(y_low, y_low);
      y_high = _mm256_add_epi8(y_high, y_high);
    }
    planes.borrow[w] = 0;
  }
}

__m256i load(const uint64_t* words) {
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(words));
}

void store(uint64_t* words, __m256i v) {
  _mm256_store_si256(reinterpret_cast<__m256i*>(words), v);
}

// Bit i of each qword becomes the XOR of its bits 0..i.
__m256i prefix_xor_words(__m256i v) {
  v = _mm256_xor_si256(v, _mm256_slli_epi64(v, 1));
  v = _mm256_xor_si256(v, _mm256_slli_epi64(v, 2));
  v = _mm256_xor_si256(v, _mm256_slli_epi64(v, 4));
  v = _mm256_xor_si256(v, _mm256_slli_epi64(v, 8));
  v = _mm256_xor_si256(v, _mm256_slli_epi64(v, 16));
  return _mm256_xor_si256(v, _mm256_slli_epi64(v, 32));
}

uint64_t prefix_xor(uint64_t v) {
#pragma GCC unroll 16
  for (int shift = 1; shift < 64; shift *= 2) v ^= v << shift;
  return v;
}

// All ones in qword i where bit i of `bits` is set.
__m256i expand_nibble(uint64_t bits) {
  const __m256i select = _mm256_set_epi64x(8, 4, 2, 1);
  const __m256i spread = _mm256_set1_epi64x(int64_t(bits & 15));
  return _mm256_cmpeq_epi64(_mm256_and_si256(spread, select), select);
}

bool plane(TilePlanes& planes, int k, bool flip_below, bool entering) {
  const __m256i below_flip = _mm256_set1_epi64x(flip_below ? -1 : 0);
  uint64_t parities = 0;
#pragma GCC unroll 16
  for (int g = 0; g < kGroups; ++g) {
    uint64_t* borrow_words = planes.borrow + kGroupWords * g;
    __m256i b = load(borrow_words);
    if (k > 0) {
      // The borrow out of bit k - 1 of x - s: majority(NOT x, s, borrow in).
      const __m256i x = load(planes.x[k - 1] + kGroupWords * g);
      const __m256i s = _mm256_xor_si256(load(planes.ys[k - 1] + kGroupWords * g), below_flip);
      const __m256i either = _mm256_or_si256(s, b);
      b = _mm256_or_si256(_mm256_and_si256(s, b), _mm256_andnot_si256(x, either));
      store(borrow_words, b);
    }
    const __m256i t = _mm256_xor_si256(load(planes.ys[k] + kGroupWords * g), b);
    const __m256i inclusive = prefix_xor_words(t);
    store(planes.ys[k] + kGroupWords * g, _mm256_xor_si256(inclusive, t));
    const int signs = _mm256_movemask_pd(_mm256_castsi256_pd(inclusive));
    parities |= uint64_t(signs) << (kGroupWords * g);
  }
  // Bit w: plane k of the state entering word w.
  const uint64_t words = prefix_xor(parities);
  const uint64_t entering_words = words << 1 ^ (0 - uint64_t(entering));
#pragma GCC unroll 16
  for (int g = 0; g < kGroups; ++g) {
    uint64_t* s_words = planes.ys[k] + kGroupWords * g;
    store(s_words, _mm256_xor_si256(load(s_words), expand_nibble(entering_words >> (4 * g))));
  }
  return entering != bool(words >> 63);
}

// Columns of the 8x8 dword matrix whose rows are r[0..7].
void transpose_dwords(__m256i r[8]) {
  __m256i t[8], u[8];
#pragma GCC unroll 16
  for (int i = 0; i < 8; i += 2) {
    t[i] = _mm256_unpacklo_epi32(r[i], r[i + 1]);
    t[i + 1] = _mm256_unpackhi_epi32(r[i], r[i + 1]);
  }
#pragma GCC unroll 16
  for (int i = 0; i < 8; i += 4) {
    u[i] = _mm256_unpacklo_epi64(t[i], t[i + 2]);
    u[i + 1] = _mm256_unpackhi_epi64(t[i], t[i + 2]);
    u[i + 2] = _mm256_unpacklo_epi64(t[i + 1], t[i + 3]);
    u[i + 3] = _mm256_unpackhi_epi64(t[i + 1], t[i + 3]);
  }
#pragma GCC unroll 16
  for (int i = 0; i < 4; ++i) {
    r[i] = _mm256_permute2x128_si256(u[i], u[i + 4], 0x20);
    r[i + 4] = _mm256_permute2x128_si256(u[i], u[i + 4], 0x31);
  }
}

// Swaps bits (i, j) and (j, i) of the 8x8 matrix in each qword, bit 8i + j.
__m256i transpose_bits(__m256i v) {
  auto swap = [](__m256i v, int shift, int64_t mask) {
    const __m256i t = _mm256_and_si256(_mm256_xor_si256(v, _mm256_srli_epi64(v, shift)),
                                       _mm256_set1_epi64x(mask));
    return _mm256_xor_si256(_mm256_xor_si256(v, t), _mm256_slli_epi64(t, shift));
  };
  v = swap(v, 7, 0x00AA00AA00AA00AA);
  v = swap(v, 14, 0x0000CCCC0000CCCC);
  return swap(v, 28, 0x00000000F0F0F0F0);
}

void join(const TilePlanes& planes, const uint8_t* in, const uint8_t* keys, uint8_t flips,
          uint8_t* out) {
  const __m256i flipped = _mm256_set1_epi8(char(flips));
  // Per lane (four planes' dwords): byte m of each of the four planes together.
  const __m256i by_octet = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 0,
                                            4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
  // Then qword m: byte m of planes 0..3 and of planes 4..7.
  const __m256i interleave = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  for (int g = 0; g < kGroups; ++g) {
    __m256i s[kPlanes];
#pragma GCC unroll 16
    for (int k = 0; k < kPlanes; ++k) s[k] = load(planes.ys[k] + kGroupWords * g);
    transpose_dwords(s);
#pragma GCC unroll 16
    for (int j = 0; j < 8; ++j) {
      const __m256i octets =
          _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(s[j], by_octet), interleave);
      const __m256i states = _mm256_xor_si256(transpose_bits(octets), flipped);
      const int at = 256 * g + 32 * j;
      __builtin_prefetch(out + at + kPrefetchAhead, 1);
      const __m256i cipher = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + at));
      const __m256i key = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(keys + at));
      const __m256i data = _mm256_xor_si256(_mm256_sub_epi8(cipher, states), key);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + at), data);
    }
  }
}

}  // namespace

extern const TileStages kAvx2Stages = {split, plane, join};

}  // namespace cod::bitplane

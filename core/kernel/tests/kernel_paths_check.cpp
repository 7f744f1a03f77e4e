// Every kernel path this processor offers against the serial loop, byte for
// byte, as a plain program: the Windows builds run it under Wine, where the
// host's test framework is not built. Prints each path it checked; exits 1
// on the first difference, 2 where it had nothing to check (no SSE2).
#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

#include "core/kernel/payload_kernel.h"

namespace {

using Bytes = std::vector<uint8_t>;
using cod::KernelPath;

Bytes random_bytes(std::mt19937& rng, size_t count, int low) {
  std::uniform_int_distribution<int> byte(low, 255);
  Bytes bytes(count);
  for (uint8_t& b : bytes) b = uint8_t(byte(rng));
  return bytes;
}

// The body in pieces of `piece` bytes, so that the state carries across calls.
Bytes decipher(const Bytes& password, const KernelPath& path, unsigned threads, const Bytes& cipher,
               size_t piece) {
  cod::PayloadKernel kernel(password, path, threads);
  Bytes data(cipher.size());
  for (size_t at = 0; at < cipher.size(); at += piece) {
    const size_t n = std::min(piece, cipher.size() - at);
    kernel.decipher({cipher.data() + at, n}, {data.data() + at, n});
  }
  return data;
}

}  // namespace

// The 32-bit Windows build links every program with -municode.
int wmain() {
  if (!cod::fastest_path().stages) {
    std::printf("this processor offers no bit-plane path\n");
    return 2;
  }
  std::mt19937 rng(20261220);
  const size_t tile = cod::bitplane::kTileBytes;
  // Lengths around tiles and around the size at which threads share a body.
  const size_t lengths[] = {1, tile - 1, tile, 3 * tile + 5, 1 << 20, (4 << 20) + 3};
  const size_t pieces[] = {7, tile + 1, 1 << 20};
  for (const KernelPath& path : cod::kernel_paths()) {
    if (!path.stages || !path.available()) continue;
    for (unsigned threads : {1u, 3u}) {
      for (size_t length : lengths) {
        const Bytes password = random_bytes(rng, 2 + length % 123, 0x21);
        const Bytes cipher = random_bytes(rng, length, 0);
        const Bytes expected = decipher(password, cod::serial_path(), 1, cipher, length);
        for (size_t piece : pieces) {
          if (decipher(password, path, threads, cipher, piece) != expected) {
            std::printf("%s on %u threads differs: %zu bytes in pieces of %zu\n", path.name.data(),
                        threads, length, piece);
            return 1;
          }
        }
      }
    }
    std::printf("%s matches the serial loop\n", path.name.data());
  }
  return 0;
}

#include "core/kernel/kernel_path.h"

#ifdef COD_KERNEL_NEON
#include <sys/auxv.h>
#if !defined(__aarch64__)
#include <asm/hwcap.h>
#endif
#endif

namespace cod {

namespace bitplane {
// Each defined by its tile file, compiled for its instruction set alone.
#ifdef COD_KERNEL_X86
extern const TileStages kSse2Stages;
extern const TileStages kAvx2Stages;
#endif
#ifdef COD_KERNEL_AVX512
uint8_t decipher_tile_avx512(const uint8_t* in, uint8_t* out, const uint8_t* keys, uint8_t state);
#endif
#ifdef COD_KERNEL_NEON
extern const TileStages kNeonStages;
#endif
}  // namespace bitplane

namespace {

bool always() {
  return true;
}

#ifdef COD_KERNEL_X86
bool sse2_available() {
  return __builtin_cpu_supports("sse2");
}

// The run-time check asks the system too (XGETBV): AVX needs a system that
// saves the wide registers, which Windows does from 7 SP1 on only.
bool avx2_available() {
  return __builtin_cpu_supports("avx2");
}
#endif

#ifdef COD_KERNEL_AVX512
bool avx512_available() {
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
         __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("gfni") &&
         __builtin_cpu_supports("vpclmulqdq") && __builtin_cpu_supports("pclmul");
}
#endif

#ifdef COD_KERNEL_NEON
// Every 64-bit ARM core has it; a 32-bit one says so through its system.
bool neon_available() {
#if defined(__aarch64__)
  return true;
#else
  return (getauxval(AT_HWCAP) & HWCAP_NEON) != 0;
#endif
}
#endif

// Slowest first.
constexpr KernelPath kPaths[] = {
    {"serial", always, nullptr, nullptr},
#ifdef COD_KERNEL_X86
    {"sse2", sse2_available, &bitplane::kSse2Stages, nullptr},
    {"avx2", avx2_available, &bitplane::kAvx2Stages, nullptr},
#endif
// It works tiles whole on the calling thread; what it shares among threads
// goes through the AVX2 stages.
#ifdef COD_KERNEL_AVX512
    {"avx512", avx512_available, &bitplane::kAvx2Stages, bitplane::decipher_tile_avx512},
#endif
#ifdef COD_KERNEL_NEON
    {"neon", neon_available, &bitplane::kNeonStages, nullptr},
#endif
};

}  // namespace

std::span<const KernelPath> kernel_paths() {
  return kPaths;
}

const KernelPath& serial_path() {
  return kPaths[0];
}

const KernelPath* find_path(std::string_view name) {
  for (const KernelPath& path : kPaths) {
    if (path.name == name) return &path;
  }
  return nullptr;
}

const KernelPath& fastest_path_up_to(const KernelPath& limit) {
  for (const KernelPath* path = &limit; path != kPaths; --path) {
    if (path->available()) return *path;
  }
  return serial_path();
}

const KernelPath& path_limit() {
#ifdef COD_KERNEL_PATH_LIMIT
  // A limit that this build lacks (AVX-512 in a 32-bit build) holds nothing back.
  if (const KernelPath* limit = find_path(COD_KERNEL_PATH_LIMIT)) return *limit;
#endif
  return kPaths[std::size(kPaths) - 1];
}

const KernelPath& fastest_path() {
  return fastest_path_up_to(path_limit());
}

}  // namespace cod

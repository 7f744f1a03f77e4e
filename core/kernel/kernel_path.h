// The ways the payload kernel can run, and which of them this CPU offers.
#pragma once

#include <string_view>

namespace cod {

// In order of speed: a later path is faster where the CPU has it.
enum class KernelPath {
  serial,  // the byte-by-byte loop: the reference, on every CPU
  sse2,    // bit planes on SSE2
  avx2,    // bit planes on AVX2
  avx512,  // bit planes on AVX-512 with GFNI and VPCLMULQDQ
};

inline constexpr KernelPath kKernelPaths[] = {KernelPath::serial, KernelPath::sse2,
                                              KernelPath::avx2, KernelPath::avx512};

// Whether this build has the path and this CPU (and its OS) can run it.
bool path_available(KernelPath path);

// The fastest available path that is not faster than `limit`: the serial
// loop at the least.
KernelPath fastest_path_up_to(KernelPath limit);

// The fastest path the kernel takes by default: AVX-512, unless the build
// was configured with COD_KERNEL_PATH_LIMIT, which holds a build for a
// benchmark to a slower one (docs/performance.md).
KernelPath path_limit();

// The path the kernel takes by default: the fastest available up to
// path_limit().
KernelPath fastest_path();

std::string_view path_name(KernelPath path);

}  // namespace cod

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

// The fastest available path.
KernelPath fastest_path();

std::string_view path_name(KernelPath path);

}  // namespace cod

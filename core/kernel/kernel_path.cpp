/*
 * Decides which kernel path to run by combining what the build contains with what the processor
 * reports. Each wide path's case is compiled in only under its build macro. The default choice
 * walks from the fastest path down to the first available one within the build's limit.
 */
#include "core/kernel/kernel_path.h"

namespace cod {

bool path_available(KernelPath path) {
  switch (path) {
    case KernelPath::serial:
      return true;
#ifdef COD_KERNEL_X86
    case KernelPath::sse2:
      return __builtin_cpu_supports("sse2");
    // The run-time check asks the system too (XGETBV): AVX needs a system
    // that saves the wide registers, which Windows does from 7 SP1 on only.
    case KernelPath::avx2:
      return __builtin_cpu_supports("avx2");
#endif
#ifdef COD_KERNEL_AVX512
    case KernelPath::avx512:
      return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
             __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("gfni") &&
             __builtin_cpu_supports("vpclmulqdq") && __builtin_cpu_supports("pclmul");
#endif
    // A path whose case was not compiled in ends up here, whatever the processor could do.
    default:
      return false;
  }
}

KernelPath fastest_path_up_to(KernelPath limit) {
  // The first hit wins, so the list must run from fastest to slowest. Serial is left out because
  // it is the fallback.
  for (KernelPath path : {KernelPath::avx512, KernelPath::avx2, KernelPath::sse2}) {
    if (path <= limit && path_available(path)) return path;
  }
  return KernelPath::serial;
}

KernelPath path_limit() {
#ifdef COD_KERNEL_PATH_LIMIT
  return KernelPath::COD_KERNEL_PATH_LIMIT;
#else
  return KernelPath::avx512;
#endif
}

KernelPath fastest_path() {
  return fastest_path_up_to(path_limit());
}

std::string_view path_name(KernelPath path) {
  switch (path) {
    case KernelPath::serial:
      return "serial";
    case KernelPath::sse2:
      return "sse2";
    case KernelPath::avx2:
      return "avx2";
    case KernelPath::avx512:
      return "avx512";
  }
  return "unknown";
}

}  // namespace cod

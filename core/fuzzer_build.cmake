# The fuzzer's own build of this folder with clang and the sanitizers, made
# as part of the main build.
set(fuzz_dir ${CMAKE_CURRENT_BINARY_DIR}/fuzzer)
set(fuzz_probe [[
#include <cstddef>
#include <cstdint>
extern "C" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }
]])
cod_sub_build(coddecode_fuzzer
  WHAT "cipher-file fuzzer"
  SOURCE_DIR ${CMAKE_CURRENT_SOURCE_DIR}
  BINARY_DIR ${fuzz_dir}
  COMPILER clang++ clang++-14
  # clang alone is not enough: libFuzzer's runtime comes in its own package.
  PROBE -fsanitize=fuzzer,address,undefined
  PROBE_SOURCE "${fuzz_probe}"
  BUILD_TYPE RelWithDebInfo
  ARGS -DCOD_DECODER_FUZZER=ON
  TARGETS cipher_file_fuzzer
  BYPRODUCTS ${fuzz_dir}/cipher_file_fuzzer)
set(COD_DECODER_FUZZER_EXE "")
if(coddecode_fuzzer_DIR)
  set(COD_DECODER_FUZZER_EXE ${fuzz_dir}/cipher_file_fuzzer)
endif()

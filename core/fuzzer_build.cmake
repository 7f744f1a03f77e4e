# The fuzzer's own build of this folder with clang and the sanitizers, made
# as part of the main build. It is skipped, with a message, when clang or
# libFuzzer's runtime is missing.
include(ExternalProject)

# clang alone is not enough: libFuzzer's runtime comes in its own package.
find_program(COD_FUZZ_CXX NAMES clang++ clang++-14)
set(COD_DECODER_FUZZER_EXE "")
if(COD_FUZZ_CXX)
  set(probe ${CMAKE_CURRENT_BINARY_DIR}/fuzzer_probe)
  file(WRITE ${probe}.cpp
    "#include <cstddef>\n#include <cstdint>\n"
    "extern \"C\" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }\n")
  execute_process(
    COMMAND ${COD_FUZZ_CXX} -fsanitize=fuzzer,address,undefined ${probe}.cpp -o ${probe}
    RESULT_VARIABLE probe_result OUTPUT_QUIET ERROR_QUIET)
  if(NOT probe_result EQUAL 0)
    set(COD_FUZZ_CXX "")
    message(WARNING "cipher-file fuzzer: skipped, clang++ cannot link -fsanitize=fuzzer "
                   "(libFuzzer's runtime is missing)")
  endif()
else()
  message(WARNING "cipher-file fuzzer: skipped, no clang++ found")
endif()
if(COD_FUZZ_CXX)
  set(fuzz_dir ${CMAKE_CURRENT_BINARY_DIR}/fuzzer)
  ExternalProject_Add(coddecode_fuzzer
    SOURCE_DIR ${CMAKE_CURRENT_SOURCE_DIR}
    BINARY_DIR ${fuzz_dir}
    CMAKE_ARGS
      -DCMAKE_CXX_COMPILER=${COD_FUZZ_CXX} -DCMAKE_BUILD_TYPE=RelWithDebInfo
      -DCOD_DECODER_FUZZER=ON
    # Quiet unless it fails: the configure output goes to a log in the
    # sub-build's stamp folder, printed when the step fails.
    LOG_CONFIGURE ON
    LOG_OUTPUT_ON_FAILURE ON
    BUILD_COMMAND ${CMAKE_COMMAND} --build ${fuzz_dir} --target cipher_file_fuzzer
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    BUILD_BYPRODUCTS ${fuzz_dir}/cipher_file_fuzzer)
  set(COD_DECODER_FUZZER_EXE ${fuzz_dir}/cipher_file_fuzzer)
endif()

# The two other builds of this folder, made as part of the main build: the
# static 64-bit Windows program and the fuzzer. Each is skipped, with a
# message, only when its compiler is missing.
include(ExternalProject)

find_program(COD_MINGW_CXX x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-g++)
set(COD_DECODER_WINDOWS_EXE "")
if(COD_MINGW_CXX)
  set(win_dir ${CMAKE_CURRENT_BINARY_DIR}/windows)
  ExternalProject_Add(coddecode_windows
    SOURCE_DIR ${CMAKE_CURRENT_SOURCE_DIR}
    BINARY_DIR ${win_dir}
    CMAKE_ARGS
      -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/toolchain-mingw-x86_64.cmake
      -DCMAKE_BUILD_TYPE=Release -DCOD_VERSION=${PROJECT_VERSION}
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    BUILD_BYPRODUCTS ${win_dir}/coddecode.exe)
  set(COD_DECODER_WINDOWS_EXE ${win_dir}/coddecode.exe)
else()
  message(STATUS "coddecode for Windows: skipped, no x86_64-w64-mingw32-g++ found")
endif()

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
    message(STATUS "cipher-file fuzzer: skipped, clang++ cannot link -fsanitize=fuzzer "
                   "(libFuzzer's runtime is missing)")
  endif()
else()
  message(STATUS "cipher-file fuzzer: skipped, no clang++ found")
endif()
if(COD_FUZZ_CXX)
  set(fuzz_dir ${CMAKE_CURRENT_BINARY_DIR}/fuzzer)
  ExternalProject_Add(coddecode_fuzzer
    SOURCE_DIR ${CMAKE_CURRENT_SOURCE_DIR}
    BINARY_DIR ${fuzz_dir}
    CMAKE_ARGS
      -DCMAKE_CXX_COMPILER=${COD_FUZZ_CXX} -DCMAKE_BUILD_TYPE=RelWithDebInfo
      -DCOD_DECODER_FUZZER=ON
    BUILD_COMMAND ${CMAKE_COMMAND} --build ${fuzz_dir} --target cipher_file_fuzzer
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    BUILD_BYPRODUCTS ${fuzz_dir}/cipher_file_fuzzer)
  set(COD_DECODER_FUZZER_EXE ${fuzz_dir}/cipher_file_fuzzer)
endif()

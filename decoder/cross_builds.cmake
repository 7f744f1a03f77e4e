# The other builds of this folder, made as part of the main build: the static
# 64-bit Windows program, and the ARM ones. Included by the top folder's
# CMakeLists.txt, before this folder's, so that their steps are that folder's
# own: ninja starts the steps that are ready in the order it reads them, and
# these are the longest chain of the build. They are built in build/decoder/
# all the same.
set(decoder_source ${PROJECT_SOURCE_DIR}/decoder)
set(decoder_binary ${PROJECT_BINARY_DIR}/decoder)
set(COD_DECODER_WINDOWS_EXE "")
set(COD_TEAM_STRESS_WINDOWS_EXE "")
set(win_dir ${decoder_binary}/windows)
cod_sub_build(coddecode_windows
  WHAT "coddecode for Windows (coddecode.exe and its Wine test)"
  SOURCE_DIR ${decoder_source}
  BINARY_DIR ${win_dir}
  TOOLCHAIN ${PROJECT_SOURCE_DIR}/cmake/toolchain-mingw-x86_64.cmake
  COMPILER x86_64-w64-mingw32-g++-posix
  HINT "Run scripts/setup to install it."
  ARGS -DCOD_VERSION=${PROJECT_VERSION}
  TARGETS coddecode
  BYPRODUCTS ${win_dir}/coddecode.exe
  # The thread team's hand-off cases, which the Wine test runs.
  TEST_TARGETS worker_team_stress
  TEST_BYPRODUCTS ${win_dir}/core/kernel/worker_team_stress.exe)
if(coddecode_windows_DIR)
  set(COD_DECODER_WINDOWS_EXE ${win_dir}/coddecode.exe)
  set(COD_TEAM_STRESS_WINDOWS_EXE ${win_dir}/core/kernel/worker_team_stress.exe)
  install(FILES ${COD_DECODER_WINDOWS_EXE} DESTINATION share/cod COMPONENT windows EXCLUDE_FROM_ALL)
  # ASLR (high-entropy), DEP, read from its PE headers, and stripped
  # (cmake/cod_prelude.cmake).
  add_test(NAME coddecode_windows_pe_hardening
    COMMAND ${CMAKE_COMMAND} -DEXE=${COD_DECODER_WINDOWS_EXE}
            -P ${PROJECT_SOURCE_DIR}/cmake/check_pe_hardening.cmake)
endif()

# coddecode for Linux on ARM, 64-bit (arm64) and 32-bit with hard float
# (armhf), each with the core's, the kernel's and its own tests, which this
# build's suite runs under qemu-user (labels arm64, armhf). The code page 932
# table is this build's: a cross libc has no CP932 of its own.
option(COD_ARM_TESTS "Build the ARM builds' tests, which the suite runs under qemu-user" ON)
# The ARM programs as LABEL=COMMAND, the command under qemu; each default one
# also as COD_DECODER_<target>_COMMAND.
set(COD_DECODER_ARM_PROGRAMS "")
set(COD_DECODER_ARM_SUITES "")
find_program(COD_QEMU_AARCH64 qemu-aarch64-static)
find_program(COD_QEMU_ARM qemu-arm-static)
# GCC 12 at -O3 takes std::string copies in the tests for overlapping
# (-Wrestrict, a false alarm); -O2 gives the same code paths. No debug
# information: nothing reads it (the packages' program is stripped), and it
# took a third of the time of these builds, the longest of the main build.
set(arm_flags "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG")
foreach(target arm64 armhf)
  if(target STREQUAL "arm64")
    set(triplet aarch64-linux-gnu)
    set(qemu ${COD_QEMU_AARCH64})
  else()
    set(triplet arm-linux-gnueabihf)
    set(qemu ${COD_QEMU_ARM})
  endif()
  if(NOT qemu)
    message(WARNING "coddecode for ${target}: skipped, no qemu-user found to run its tests. "
                    "Run scripts/setup to install qemu-user-static.")
    continue()
  endif()
  set(dir ${decoder_binary}/${target})
  cod_sub_build(coddecode_${target}
    WHAT "coddecode for Linux on ${target} (and its tests under qemu-user)"
    SOURCE_DIR ${decoder_source}
    BINARY_DIR ${dir}
    TOOLCHAIN ${PROJECT_SOURCE_DIR}/cmake/toolchain-${triplet}.cmake
    COMPILER ${triplet}-g++
    HINT "Run scripts/setup to install g++-${triplet}."
    BUILD_TYPE Release
    ARGS ${arm_flags} -DCOD_VERSION=${PROJECT_VERSION} -DCOD_TARGET_TESTS=${COD_ARM_TESTS}
         -DCOD_TARGET_LABEL=${target}
         -DCOD_CP932_TABLE_INC=${COD_CP932_TABLE_FILE}
    DEPENDS cod_cp932_table_inc
    BYPRODUCTS ${dir}/coddecode)
  if(NOT COD_ARM_TESTS)
    continue()
  endif()
  # The same program held to the serial loop, for the differential check.
  cod_sub_build(coddecode_${target}_serial
    WHAT "coddecode for Linux on ${target} held to the serial loop"
    SOURCE_DIR ${decoder_source}
    BINARY_DIR ${dir}-serial
    TOOLCHAIN ${PROJECT_SOURCE_DIR}/cmake/toolchain-${triplet}.cmake
    COMPILER ${triplet}-g++
    BUILD_TYPE Release
    ARGS ${arm_flags} -DCOD_VERSION=${PROJECT_VERSION} -DCOD_KERNEL_PATH_LIMIT=serial
         -DCOD_CP932_TABLE_INC=${COD_CP932_TABLE_FILE}
    TARGETS coddecode
    DEPENDS cod_cp932_table_inc
    BYPRODUCTS ${dir}-serial/coddecode)
  if(coddecode_${target}_DIR)
    # Its suite as part of this build's: ctest goes into the sub-build's
    # folder as into one of its own, from decoder/ (where its tests stand in
    # the suite's order).
    set(include_file ${decoder_binary}/${target}_tests.cmake)
    file(WRITE ${include_file} "subdirs(\"${dir}\")\n")
    list(APPEND COD_DECODER_ARM_SUITES ${include_file})
    set(COD_DECODER_${target}_COMMAND "${qemu} ${dir}/coddecode")
    list(APPEND COD_DECODER_ARM_PROGRAMS "${target}=${qemu} ${dir}/coddecode"
                                         "${target}-serial=${qemu} ${dir}-serial/coddecode")
  endif()
endforeach()

# The other build of this folder, made as part of the main build: the static
# 64-bit Windows program. It is skipped, with a message, only when its
# compiler is missing.
include(ExternalProject)

find_program(COD_MINGW_CXX x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-g++)
set(COD_DECODER_WINDOWS_EXE "")
set(COD_TEAM_STRESS_WINDOWS_EXE "")
if(COD_MINGW_CXX)
  set(win_dir ${CMAKE_CURRENT_BINARY_DIR}/windows)
  ExternalProject_Add(coddecode_windows
    SOURCE_DIR ${CMAKE_CURRENT_SOURCE_DIR}
    BINARY_DIR ${win_dir}
    CMAKE_ARGS
      -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/toolchain-mingw-x86_64.cmake
      -DCMAKE_BUILD_TYPE=Release -DCOD_VERSION=${PROJECT_VERSION}
    # Quiet unless it fails: the configure output goes to a log in the
    # sub-build's stamp folder, printed when the step fails.
    LOG_CONFIGURE ON
    LOG_OUTPUT_ON_FAILURE ON
    # With the thread team's hand-off cases, which the Wine test runs.
    BUILD_COMMAND ${CMAKE_COMMAND} --build ${win_dir} --target all worker_team_stress
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    BUILD_BYPRODUCTS ${win_dir}/coddecode.exe ${win_dir}/core/kernel/worker_team_stress.exe)
  set(COD_DECODER_WINDOWS_EXE ${win_dir}/coddecode.exe)
  set(COD_TEAM_STRESS_WINDOWS_EXE ${win_dir}/core/kernel/worker_team_stress.exe)
  install(FILES ${COD_DECODER_WINDOWS_EXE} DESTINATION share/cod COMPONENT windows EXCLUDE_FROM_ALL)
  # ASLR (high-entropy), DEP, read from its PE headers, and stripped
  # (cmake/cod_prelude.cmake).
  add_test(NAME coddecode_windows_pe_hardening
    COMMAND ${CMAKE_COMMAND} -DEXE=${COD_DECODER_WINDOWS_EXE}
            -P ${PROJECT_SOURCE_DIR}/cmake/check_pe_hardening.cmake)
else()
  message(WARNING "coddecode for Windows: skipped, no x86_64-w64-mingw32-g++ found: "
                  "coddecode.exe and its Wine test are left out. Run scripts/setup to install it.")
endif()

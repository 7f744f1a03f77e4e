# The other build of this folder, made as part of the main build: the static
# 64-bit Windows program.
set(COD_DECODER_WINDOWS_EXE "")
set(COD_TEAM_STRESS_WINDOWS_EXE "")
set(win_dir ${CMAKE_CURRENT_BINARY_DIR}/windows)
cod_sub_build(coddecode_windows
  WHAT "coddecode for Windows (coddecode.exe and its Wine test)"
  SOURCE_DIR ${CMAKE_CURRENT_SOURCE_DIR}
  BINARY_DIR ${win_dir}
  TOOLCHAIN ${PROJECT_SOURCE_DIR}/cmake/toolchain-mingw-x86_64.cmake
  COMPILER x86_64-w64-mingw32-g++-posix
  HINT "Run scripts/setup to install it."
  ARGS -DCOD_VERSION=${PROJECT_VERSION}
  # With the thread team's hand-off cases, which the Wine test runs.
  TARGETS all worker_team_stress
  BYPRODUCTS ${win_dir}/coddecode.exe ${win_dir}/core/kernel/worker_team_stress.exe)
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

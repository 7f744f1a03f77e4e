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
    # With the thread team's hand-off cases, which the Wine test runs.
    BUILD_COMMAND ${CMAKE_COMMAND} --build ${win_dir} --target all worker_team_stress
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    BUILD_BYPRODUCTS ${win_dir}/coddecode.exe ${win_dir}/core/kernel/worker_team_stress.exe)
  set(COD_DECODER_WINDOWS_EXE ${win_dir}/coddecode.exe)
  set(COD_TEAM_STRESS_WINDOWS_EXE ${win_dir}/core/kernel/worker_team_stress.exe)
else()
  message(STATUS "coddecode for Windows: skipped, no x86_64-w64-mingw32-g++ found")
endif()

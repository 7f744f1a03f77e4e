# What the ARM Linux toolchains share, once COD_TARGET_TRIPLET and
# COD_QEMU_NAMES are set: Debian's cross compiler for the triplet, the C++
# runtime linked in, qemu-user named as the emulator, and the cross root for
# libraries and headers.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${COD_TARGET_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${COD_TARGET_TRIPLET}-g++)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static-libstdc++ -static-libgcc")
find_program(COD_QEMU NAMES ${COD_QEMU_NAMES})
if(COD_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${COD_QEMU})
endif()

set(CMAKE_FIND_ROOT_PATH /usr/${COD_TARGET_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

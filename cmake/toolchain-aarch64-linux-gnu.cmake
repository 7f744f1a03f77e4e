# 64-bit ARM Linux (arm64) with Debian's cross compiler. Its programs and
# tests run on this machine under qemu-user, named here so that no
# binfmt_misc registration is needed, with the target's C library where
# Debian installs it for the architecture (libc6:arm64, the library the
# package depends on). The cross libc under /usr/aarch64-linux-gnu serves the
# linker only: as qemu's prefix (-L) its older build's pthread_create hung
# under qemu 7.2. The programs carry their C++ runtime, as coddecode always
# does, so that they need that libc alone.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(COD_TARGET_TRIPLET aarch64-linux-gnu)
set(COD_QEMU_NAMES qemu-aarch64-static qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/arm_linux_toolchain.cmake)

# 32-bit ARM Linux with hard float (armhf: ARMv7, VFPv3-D16, NEON optional)
# with Debian's cross compiler. Its programs and tests run on this machine
# under qemu-user, named here so that no binfmt_misc registration is needed,
# with the target's C library where Debian installs it for the architecture
# (libc6:armhf, the library the package depends on). The cross libc under
# /usr/arm-linux-gnueabihf serves the linker only: as qemu's prefix (-L) its
# older build's pthread_create crashed under qemu 7.2. The programs carry
# their C++ runtime, as coddecode always does, so that they need that libc
# alone.
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(COD_TARGET_TRIPLET arm-linux-gnueabihf)
set(COD_QEMU_NAMES qemu-arm-static qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/arm_linux_toolchain.cmake)

# 32-bit ARM Linux with soft float (a camera with an armel userland), with
# Debian's cross toolchain. Programs run under qemu-arm from Debian's
# qemu-user.
set(vesk_cross_triplet arm-linux-gnueabi)
set(vesk_cross_processor arm)
set(vesk_cross_emulator qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/DebianCrossToolchain.cmake)

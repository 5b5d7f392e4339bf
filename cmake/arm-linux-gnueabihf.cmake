# 32-bit ARM Linux (the camera), with Debian's cross toolchain. Programs and
# tests run under qemu-arm from Debian's qemu-user.
set(vesk_cross_triplet arm-linux-gnueabihf)
set(vesk_cross_processor arm)
set(vesk_cross_emulator qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/DebianCrossToolchain.cmake)

# 64-bit ARM Linux (a camera with an aarch64 userland), with Debian's cross
# toolchain. Programs run under qemu-aarch64 from Debian's qemu-user.
set(vesk_cross_triplet aarch64-linux-gnu)
set(vesk_cross_processor aarch64)
set(vesk_cross_emulator qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/DebianCrossToolchain.cmake)

# What the toolchain files for Debian's cross compilers share: set
# vesk_cross_triplet, vesk_cross_processor and vesk_cross_emulator, then
# include this. The compilers are TRIPLET-gcc and TRIPLET-g++, the target's
# libraries and headers are in /usr/TRIPLET, and the programs run under the
# emulator from Debian's qemu-user with that directory as their root.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${vesk_cross_processor})
set(CMAKE_C_COMPILER ${vesk_cross_triplet}-gcc)
set(CMAKE_CXX_COMPILER ${vesk_cross_triplet}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${vesk_cross_triplet})
# A prefix given in CMAKE_PREFIX_PATH holds software built for the target
# (an installed block kit, say): searched as it is, as the target's root is.
list(APPEND CMAKE_FIND_ROOT_PATH ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR ${vesk_cross_emulator} -L /usr/${vesk_cross_triplet})

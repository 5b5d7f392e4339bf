# A camera's own SDK: its cross compiler and its sysroot (the camera's C
# library, C++ runtime and headers). With it, the plug-in is compiled and
# linked against what the camera runs, not against the build machine's cross
# toolchain:
#
#   cmake -S . -B build-camera -DCMAKE_TOOLCHAIN_FILE=cmake/camera-sdk.cmake \
#         -DVESK_SDK_PREFIX=/opt/camera-sdk/bin/arm-linux-gnueabihf- \
#         -DCMAKE_SYSROOT=/opt/camera-sdk/sysroot \
#         -DVESK_PLATFORM_LIBDIR=/opt/camera-sdk/sysroot/usr/lib
#
# VESK_SDK_PREFIX  the compilers' prefix: PREFIXgcc and PREFIXg++ (with
#                  VESK_SDK_COMPILER_SUFFIX after them, e.g. -11); or give
#                  CMAKE_C_COMPILER and CMAKE_CXX_COMPILER instead
# CMAKE_SYSROOT    the camera's root file system as the SDK ships it
#
# The linker searches the sysroot's library directories (lib and usr/lib,
# with the compiler's machine directory first) before any other: a cross
# compiler finds its own C++ runtime and libgcc_s outside any sysroot
# otherwise, and the plug-in would be linked against those.
if(NOT CMAKE_SYSROOT)
  message(FATAL_ERROR "camera-sdk.cmake: give the SDK's sysroot with -DCMAKE_SYSROOT=DIR")
endif()
if(NOT IS_DIRECTORY "${CMAKE_SYSROOT}")
  message(FATAL_ERROR "camera-sdk.cmake: CMAKE_SYSROOT=${CMAKE_SYSROOT} is no directory")
endif()
# try_compile's projects read this file again, without the cache.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VESK_SDK_PREFIX VESK_SDK_COMPILER_SUFFIX)

if(VESK_SDK_PREFIX)
  set(CMAKE_C_COMPILER ${VESK_SDK_PREFIX}gcc${VESK_SDK_COMPILER_SUFFIX})
  set(CMAKE_CXX_COMPILER ${VESK_SDK_PREFIX}g++${VESK_SDK_COMPILER_SUFFIX})
elseif(NOT CMAKE_CXX_COMPILER OR NOT CMAKE_C_COMPILER)
  message(FATAL_ERROR "camera-sdk.cmake: give -DVESK_SDK_PREFIX=PREFIX (PREFIXgcc, PREFIXg++) "
                      "or -DCMAKE_C_COMPILER and -DCMAKE_CXX_COMPILER")
endif()

execute_process(COMMAND ${CMAKE_C_COMPILER} -dumpmachine
                OUTPUT_VARIABLE vesk_sdk_machine OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE vesk_sdk_rc)
if(NOT vesk_sdk_rc EQUAL 0 OR NOT vesk_sdk_machine)
  message(FATAL_ERROR "camera-sdk.cmake: ${CMAKE_C_COMPILER} -dumpmachine failed")
endif()
set(CMAKE_SYSTEM_NAME Linux)
string(REGEX REPLACE "-.*" "" CMAKE_SYSTEM_PROCESSOR "${vesk_sdk_machine}")
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^arm")
  set(CMAKE_SYSTEM_PROCESSOR arm)
endif()

# Debian's cross compilers search their own /usr/TRIPLET/include before any
# sysroot's. For such a compiler the search list is given anew without that
# directory (-nostdinc, then each directory in order), so that the C
# library's headers are the sysroot's; the compiler's own (its C++ library's,
# its intrinsics) stay. A compiler built for its sysroot is left as it is.
function(vesk_sdk_header_flags compiler language out)
  execute_process(COMMAND ${compiler} --sysroot=${CMAKE_SYSROOT} -x ${language} -E -v -
                  INPUT_FILE /dev/null OUTPUT_QUIET ERROR_VARIABLE log)
  string(REGEX MATCH "#include <\\.\\.\\.> search starts here:\n(.*)\nEnd of search list" found "${log}")
  string(REPLACE "\n" ";" dirs "${CMAKE_MATCH_1}")
  set(flags "")
  set(dropped OFF)
  foreach(dir IN LISTS dirs)
    string(STRIP "${dir}" dir)
    get_filename_component(real "${dir}" REALPATH)
    if(real MATCHES "/${vesk_sdk_machine}/include$" AND NOT real MATCHES "^${CMAKE_SYSROOT}/")
      set(dropped ON)
    else()
      string(APPEND flags " -isystem ${real}")
    endif()
  endforeach()
  if(dropped)
    set(${out} "-nostdinc${flags}" PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()
vesk_sdk_header_flags(${CMAKE_C_COMPILER} c CMAKE_C_FLAGS_INIT)
vesk_sdk_header_flags(${CMAKE_CXX_COMPILER} c++ CMAKE_CXX_FLAGS_INIT)

set(vesk_sdk_libdirs "")
foreach(dir lib/${vesk_sdk_machine} usr/lib/${vesk_sdk_machine} lib usr/lib)
  if(IS_DIRECTORY "${CMAKE_SYSROOT}/${dir}")
    list(APPEND vesk_sdk_libdirs "${CMAKE_SYSROOT}/${dir}")
  endif()
endforeach()
set(vesk_sdk_link_flags "")
foreach(dir IN LISTS vesk_sdk_libdirs)
  string(APPEND vesk_sdk_link_flags " -L${dir} -Wl,-rpath-link,${dir}")
endforeach()
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${vesk_sdk_link_flags}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${vesk_sdk_link_flags}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${vesk_sdk_link_flags}")

# A prefix given in CMAKE_PREFIX_PATH holds software built for the target
# (an installed block kit, say): searched as it is, as the target's root is.
list(APPEND CMAKE_FIND_ROOT_PATH ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The programs run under Debian's qemu-user with the sysroot's loader and
# libraries.
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "arm")
  set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm -L ${CMAKE_SYSROOT})
elseif(CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64")
  set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L ${CMAKE_SYSROOT})
endif()

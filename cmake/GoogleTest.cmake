# GoogleTest and GoogleMock from Debian's sources (package googletest), built
# with the project's own compiler and flags: the same path serves the native,
# sanitizer and cross builds.
set(VESK_GTEST_SOURCE_DIR "/usr/src/googletest" CACHE PATH "GoogleTest sources")
if(NOT EXISTS ${VESK_GTEST_SOURCE_DIR}/CMakeLists.txt)
  message(FATAL_ERROR "GoogleTest sources not found in ${VESK_GTEST_SOURCE_DIR}; "
                      "install Debian's googletest package")
endif()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
# Its own sources do not build warning-free under every compiler we use.
add_subdirectory(${VESK_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
foreach(t gtest gtest_main gmock gmock_main)
  target_compile_options(${t} PRIVATE -Wno-error)
endforeach()
include(GoogleTest)
# List each test program's cases when ctest runs rather than after linking:
# a cross build's programs then run only under ctest, with its emulator, and
# the build never waits on them.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)

# vesk_discover_tests(TARGET [gtest_discover_tests's arguments]): registers
# the cases of a test program. Each case gets the project's time limit
# (cmake/VeskHelpers.cmake) before the caller's own PROPERTIES, so a TIMEOUT
# given there wins; a case that calls GTEST_SKIP shows as skipped, not passed
# (its reason is in its output). Listing a program's cases may take long
# under the emulator and the sanitizers, hence the discovery's own limit.
function(vesk_discover_tests target)
  set(flags NO_PRETTY_TYPES NO_PRETTY_VALUES)
  set(values TEST_PREFIX TEST_SUFFIX WORKING_DIRECTORY TEST_LIST DISCOVERY_TIMEOUT
             XML_OUTPUT_DIR DISCOVERY_MODE)
  set(lists EXTRA_ARGS PROPERTIES TEST_FILTER)
  cmake_parse_arguments(PARSE_ARGV 1 arg "${flags}" "${values}" "${lists}")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "vesk_discover_tests: unknown arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT arg_DISCOVERY_TIMEOUT)
    set(arg_DISCOVERY_TIMEOUT 120)
  endif()
  set(forwarded "")
  foreach(flag IN LISTS flags)
    if(arg_${flag})
      list(APPEND forwarded ${flag})
    endif()
  endforeach()
  foreach(key IN LISTS values lists)
    if(DEFINED arg_${key} AND NOT key STREQUAL "PROPERTIES")
      list(APPEND forwarded ${key} ${arg_${key}})
    endif()
  endforeach()
  gtest_discover_tests(${target} ${forwarded}
    PROPERTIES TIMEOUT ${VESK_TEST_TIMEOUT} SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]"
               ${arg_PROPERTIES})
endfunction()

# vesk_compile_only(NAME SOURCES...): the sources of a test program that this
# build cannot link (ThreadSanitizer's runtime owns the global allocator that
# some programs replace), compiled all the same, so that the TSan build, which
# is also CI's Clang warning check (.ci/run), sees every source. NAME is an
# object library: give it the program's libraries for their headers.
function(vesk_compile_only name)
  add_library(${name} OBJECT ${ARGN})
endfunction()

# GoogleTest's and GoogleMock's headers take a good part of a test source's
# compile time. Compiled once per build, they serve every test program
# (vesk_precompile_test_headers). Measured on 2 cores: a quarter off the
# test programs' build with Clang, 1 to 2 s off each larger test source with
# GCC.
option(VESK_TEST_PCH "Precompile GoogleTest's headers once for the test programs" ON)
set(VESK_TEST_PCH_ACTIVE OFF)
if(VESK_TEST_PCH AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  set(VESK_TEST_PCH_ACTIVE ON)
endif()

# vesk_precompile_test_headers(DIRECTORY): every test program defined in
# DIRECTORY and below reuses the one precompiled header. The header is
# compiled as the programs are (-fPIE): the compilers take a precompiled
# header only under the code model it was made with.
function(vesk_precompile_test_headers dir)
  if(NOT VESK_TEST_PCH_ACTIVE)
    return()
  endif()
  if(NOT TARGET vesk_gtest_pch)
    file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/vesk_gtest_pch.cpp CONTENT "")
    add_library(vesk_gtest_pch OBJECT ${CMAKE_BINARY_DIR}/vesk_gtest_pch.cpp)
    set_target_properties(vesk_gtest_pch PROPERTIES POSITION_INDEPENDENT_CODE OFF)
    target_compile_options(vesk_gtest_pch PRIVATE -fPIE)
    target_link_libraries(vesk_gtest_pch PRIVATE gmock gtest)
    target_precompile_headers(vesk_gtest_pch PRIVATE <gmock/gmock.h> <gtest/gtest.h>)
  endif()
  _vesk_precompile_test_headers_in(${dir})
endfunction()

function(_vesk_precompile_test_headers_in dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    get_target_property(libraries ${target} LINK_LIBRARIES)
    if(type STREQUAL "EXECUTABLE" AND libraries MATCHES "(^|;)(gtest|gtest_main|gmock|gmock_main)(;|$)")
      target_precompile_headers(${target} REUSE_FROM vesk_gtest_pch)
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    _vesk_precompile_test_headers_in(${subdir})
  endforeach()
endfunction()

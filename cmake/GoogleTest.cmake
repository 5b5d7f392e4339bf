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
# Each case gets the project's time limit (cmake/VeskHelpers.cmake) before the
# caller's own PROPERTIES, so a TIMEOUT given there wins; a case that calls
# GTEST_SKIP shows as skipped, not passed (its reason is in its output).
function(gtest_discover_tests target)
  _gtest_discover_tests(${target} PROPERTIES TIMEOUT ${VESK_TEST_TIMEOUT}
    SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]" ${ARGN})
endfunction()

# The compile and link options every target the project builds gets
# (vesk_apply_project_flags): the warnings, as errors with VESK_WERROR, and
# the sanitizer of VESK_SANITIZE.
set(VESK_PROJECT_COMPILE_OPTIONS -Wall -Wextra)
set(VESK_PROJECT_LINK_OPTIONS "")
if(VESK_WERROR)
  list(APPEND VESK_PROJECT_COMPILE_OPTIONS -Werror)
endif()
if(VESK_SANITIZE STREQUAL "address")
  list(APPEND VESK_PROJECT_COMPILE_OPTIONS -fsanitize=address,undefined
       -fno-sanitize-recover=all -fno-omit-frame-pointer)
  list(APPEND VESK_PROJECT_LINK_OPTIONS -fsanitize=address,undefined)
elseif(VESK_SANITIZE STREQUAL "thread")
  list(APPEND VESK_PROJECT_COMPILE_OPTIONS -fsanitize=thread -fno-omit-frame-pointer)
  list(APPEND VESK_PROJECT_LINK_OPTIONS -fsanitize=thread)
endif()

# vesk_apply_project_flags(DIR): the options above on every target defined in
# DIR and the directories below it (GoogleTest's among them, so that a
# sanitizer sees its code too). They come before a target's own options, so
# that a target may still turn a warning off or keep it from being an error.
function(vesk_apply_project_flags dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY|STATIC_LIBRARY|OBJECT_LIBRARY)$")
      target_compile_options(${target} BEFORE PRIVATE ${VESK_PROJECT_COMPILE_OPTIONS})
    endif()
    if(type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY)$")
      target_link_options(${target} BEFORE PRIVATE ${VESK_PROJECT_LINK_OPTIONS})
    endif()
  endforeach()
  get_property(subdirectories DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    vesk_apply_project_flags(${subdirectory})
  endforeach()
endfunction()

# Hardening shared by every shared object and program of the project.
function(vesk_harden target)
  target_compile_options(${target} PRIVATE -fstack-protector-strong)
  target_link_options(${target} PRIVATE -Wl,-z,relro -Wl,-z,now)
endfunction()

# Runs a program of the project, through the target's emulator when the build
# is cross-compiled (these machines have no binfmt handler for it).
# VESK_RUN_PREFIX is a list usable in front of any command of a test.
set(VESK_RUN_PREFIX "")
if(CMAKE_CROSSCOMPILING_EMULATOR)
  set(VESK_RUN_PREFIX ${CMAKE_CROSSCOMPILING_EMULATOR})
endif()

# Every test has a time limit of its own, so that a hang fails in minutes
# whoever runs ctest and however: a test registered without one gets this
# (generous: the emulator and the sanitizers are several times slower).
# Tests are registered through vesk_add_test and vesk_discover_tests
# (cmake/GoogleTest.cmake), which give it; a TIMEOUT set after registration
# replaces it.
set(VESK_TEST_TIMEOUT 600 CACHE STRING "Time limit (seconds) of a test that sets none")

# vesk_add_test(NAME name COMMAND command... [add_test's other arguments]):
# add_test with the project's time limit.
function(vesk_add_test)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "NAME" "")
  if(NOT arg_NAME)
    message(FATAL_ERROR "vesk_add_test: NAME is required")
  endif()
  add_test(${ARGV})
  set_tests_properties(${arg_NAME} PROPERTIES TIMEOUT ${VESK_TEST_TIMEOUT})
endfunction()

# A processor without 64-bit atomic instructions (soft-float 32-bit ARM,
# ARMv5) reaches 64-bit atomics through libatomic: VESK_ATOMIC64_LIBRARIES is
# what a target that uses them links, empty where the compiler needs nothing.
include(CheckCXXSourceCompiles)
check_cxx_source_compiles([[
#include <atomic>
#include <cstdint>
std::atomic<std::uint64_t> counter{0};
int main() { return static_cast<int>(counter.fetch_sub(1)); }
]] VESK_ATOMIC64_WITHOUT_LIBATOMIC)
set(VESK_ATOMIC64_LIBRARIES "")
if(NOT VESK_ATOMIC64_WITHOUT_LIBATOMIC)
  set(VESK_ATOMIC64_LIBRARIES atomic)
endif()

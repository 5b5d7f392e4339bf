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

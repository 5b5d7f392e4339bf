// The words that start a program of the build: the emulator of a cross
// build, nothing natively.
#ifndef PELORIN_RUN_TEST_RUN_PREFIX_H
#define PELORIN_RUN_TEST_RUN_PREFIX_H

#include <string>
#include <vector>

namespace pelorin_run_test {

std::vector<std::string> build_run_prefix();

}  // namespace pelorin_run_test

#endif  // PELORIN_RUN_TEST_RUN_PREFIX_H

// The text of an exception as pelorin-run reports it: what ran out is said
// where the exception's own text does not say it.
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

#include "host_graph.h"

namespace pelorin_run {
namespace {

template <typename E>
std::string reported(const E& error) {
  return what_of(std::make_exception_ptr(error));
}

TEST(WhatOf, SaysWhatRanOut) {
  EXPECT_EQ(reported(std::bad_alloc()), "out of memory (std::bad_alloc)");
  EXPECT_EQ(reported(std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again))),
            "out of memory, or of the threads a process may have: a thread could not be started "
            "(Resource temporarily unavailable)");
  EXPECT_EQ(reported(std::system_error(std::make_error_code(std::errc::broken_pipe), "write")),
            "write: Broken pipe");
  EXPECT_EQ(reported(std::runtime_error("own text")), "own text");
  EXPECT_EQ(what_of(std::make_exception_ptr(7)), "an exception not derived from std::exception");
}

}  // namespace
}  // namespace pelorin_run

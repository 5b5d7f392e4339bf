/*
 * Passes a body that aborts, so running it would end the whole test program, and checks the code
 * of the error thrown.
 */
#include "vesk_test/failing_launcher.h"

#include <cstdlib>
#include <system_error>

#include <gtest/gtest.h>

namespace vesk_test {
namespace {

TEST(FailingLauncherTest, ThrowsAsThreadCreationDoesAndRunsNothing) {
  try {
    failing_launcher([](vesk::VeskBlock*) { std::abort(); }, nullptr);
    FAIL() << "no exception";
  } catch (const std::system_error& error) {
    EXPECT_EQ(error.code(), std::errc::resource_unavailable_try_again);
  }
}

}  // namespace
}  // namespace vesk_test

/*
 * Checks both ends of the polling: a flag set by another thread after 20 ms gives true, and a
 * condition that stays false gives false, no sooner than its limit.
 */
#include "vesk_test/eventually.h"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

namespace vesk_test {
namespace {

TEST(EventuallyTest, HoldsOnceTheConditionComesTrue) {
  std::atomic<bool> done{false};  // set by the other thread, read by the test
  std::thread setter([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    done = true;
  });
  EXPECT_TRUE(eventually([&] { return done.load(); }));
  // Joined before `done` goes, as the thread holds a reference to it.
  setter.join();
}

TEST(EventuallyTest, FailsAtItsLimit) {
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(eventually([] { return false; }, std::chrono::milliseconds(50)));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
}

}  // namespace
}  // namespace vesk_test

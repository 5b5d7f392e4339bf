/*
 * Checks that a trigger signal holds one pending notification, which a successful wait uses up.
 * The argument of wait_for is in milliseconds: 0 only polls and -1 waits without limit.
 */
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "pelorin/host.h"
#include "pelorin/pelorin.h"

namespace {

TEST(TriggerSignalTest, ANotificationWithNobodyWaitingIsKept) {
  Pelorin::TriggerSignal signal;
  signal.notify();
  signal.notify();
  EXPECT_TRUE(signal.wait_for(0));
  // Several notifications before one wait are one.
  EXPECT_FALSE(signal.wait_for(0));
}

TEST(TriggerSignalTest, WaitingEndsWithoutANotificationAfterTheTimeout) {
  Pelorin::TriggerSignal signal;
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(signal.wait_for(50));
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(50));
}

TEST(TriggerSignalTest, ANotificationFromAnotherThreadWakesAnUnlimitedWait) {
  Pelorin::TriggerSignal signal;
  // The pause lets the wait below begin first in most runs; the test passes in either order, since
  // an early notification is kept.
  std::thread notifier([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    signal.notify();
  });
  EXPECT_TRUE(signal.wait_for(-1));
  notifier.join();
}

TEST(TriggerSignalTest, AForwardedSignalPassesOnLaterNotificationsAndOneKept) {
  Pelorin::TriggerSignal block_signal;
  Pelorin::TriggerSignal host_signal;
  block_signal.notify();  // before the forward: kept, passed on at once
  block_signal.forward_to(&host_signal);
  EXPECT_TRUE(host_signal.wait_for(0));
  // The kept notification was passed on once, so only the notifier thread can end the unlimited
  // wait below.
  EXPECT_FALSE(host_signal.wait_for(0));
  std::thread notifier([&] { block_signal.notify(); });
  EXPECT_TRUE(host_signal.wait_for(-1));
  notifier.join();
}

}  // namespace

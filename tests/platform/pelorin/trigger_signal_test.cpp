#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "pelorin/host.h"
#include "pelorin/pelorin.h"
#include "vesk_test/eventually.h"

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

// The notification comes only once the waiter sleeps in its wait, so that
// it wakes the wait rather than being kept for it.
TEST(TriggerSignalTest, ANotificationFromAnotherThreadWakesAnUnlimitedWait) {
  for (const int timeout_ms : {-1, 600000}) {
    SCOPED_TRACE(timeout_ms);
    Pelorin::TriggerSignal signal;
    EXPECT_FALSE(signal.waiting());
    bool woken = false;  // written by the waiter, read after the join
    std::thread waiter([&] { woken = signal.wait_for(timeout_ms); });
    const bool asleep = vesk_test::eventually([&] { return signal.waiting(); });
    EXPECT_TRUE(asleep) << "the waiter never began its wait";
    signal.notify();
    waiter.join();
    EXPECT_TRUE(woken);
    EXPECT_FALSE(signal.waiting());
  }
}

TEST(TriggerSignalTest, AForwardedSignalPassesOnLaterNotificationsAndOneKept) {
  Pelorin::TriggerSignal block_signal;
  Pelorin::TriggerSignal host_signal;
  block_signal.notify();  // before the forward: kept, passed on at once
  block_signal.forward_to(&host_signal);
  EXPECT_TRUE(host_signal.wait_for(0));
  EXPECT_FALSE(host_signal.wait_for(0));
  // Once the host sleeps in its wait: the forwarded notification wakes it.
  std::thread notifier([&] {
    vesk_test::eventually([&] { return host_signal.waiting(); });
    block_signal.notify();
  });
  EXPECT_TRUE(host_signal.wait_for(-1));
  notifier.join();
}

}  // namespace

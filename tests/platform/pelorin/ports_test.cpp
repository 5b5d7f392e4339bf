#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "pelorin/host.h"
#include "pelorin/pelorin.h"

namespace {

TEST(PortTest, ATriggerIsLatchedForOneCallAndThenGone) {
  Pelorin::EventPort port("vesk");
  EXPECT_FALSE(Pelorin::latch(port));
  port.fire();
  EXPECT_FALSE(port.is_triggered());  // pending until the framework latches it
  EXPECT_TRUE(Pelorin::latch(port));
  EXPECT_TRUE(port.is_triggered());
  port.reset(false);
  EXPECT_FALSE(port.is_triggered());
  EXPECT_FALSE(Pelorin::latch(port));
}

TEST(PortTest, SeveralFiringsBeforeALatchMakeOneTrigger) {
  Pelorin::EventPort port("vesk");
  port.fire();
  port.fire();
  port.fire();
  EXPECT_TRUE(Pelorin::latch(port));
  port.reset(false);
  EXPECT_FALSE(Pelorin::latch(port));
}

TEST(PortTest, AFiringDuringTheCallIsKeptForTheNextCall) {
  Pelorin::EventPort port("vesk");
  port.fire();
  ASSERT_TRUE(Pelorin::latch(port));
  port.fire();  // while the hook runs
  EXPECT_TRUE(port.is_triggered());
  port.reset(false);
  EXPECT_TRUE(Pelorin::latch(port));
}

TEST(PortTest, FiringNotifiesTheAttachedSignal) {
  Pelorin::TriggerSignal signal;
  Pelorin::EventPort port("vesk");
  Pelorin::attach(port, &signal);
  port.fire();
  EXPECT_TRUE(signal.wait_for(0));
}

// Each firing stores its number before it triggers the port, so a latch
// that takes a trigger sees at least the number of the firing it took. The
// firings come in bursts, and each burst waits (generously) until its last
// firing has been seen: a firing lost while the framework latches stalls it.
TEST(PortTest, FiringFromAnotherThreadWhileTheFrameworkLatchesLosesNothing) {
  Pelorin::TriggerSignal signal;
  Pelorin::EventPort port("vesk");
  Pelorin::attach(port, &signal);
  constexpr int kBursts = 2000;
  constexpr int kBurst = 10;
  std::atomic<int> firing{0};
  std::atomic<int> seen{0};
  std::atomic<bool> done{false};
  int unseen = 0;  // the last firing of the burst that stalled
  std::thread firer([&] {
    for (int i = 1; i <= kBursts * kBurst && unseen == 0; ++i) {
      firing.store(i, std::memory_order_relaxed);
      port.fire();
      if (i % kBurst != 0) continue;
      // A watchdog: a firing the loop never sees ends the test.
      const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (seen.load() < i) {
        if (std::chrono::steady_clock::now() > limit) unseen = i;
        if (unseen != 0) break;
        std::this_thread::yield();
      }
    }
    done.store(true);
  });
  while (!done.load()) {
    signal.wait_for(100);
    if (Pelorin::latch(port)) {
      seen.store(firing.load(std::memory_order_relaxed));
      port.reset(false);
    }
  }
  firer.join();
  EXPECT_EQ(unseen, 0) << "firing " << unseen << " was never seen (latest seen: "
                       << seen.load() << ")";
}

TEST(PortTest, PortsKeepTheirNamesAndDatatypes) {
  Pelorin::InPort<int> in("in", Pelorin::Datatype("/prefix/well-known.s/string_type"), true);
  Pelorin::OutPort<double> out("out", Pelorin::Datatype("/prefix/x"));
  EXPECT_EQ(Pelorin::port_name(in), "in");
  EXPECT_EQ(Pelorin::datatype_path(in), "/prefix/well-known.s/string_type");
  EXPECT_TRUE(Pelorin::is_queued(in));
  EXPECT_EQ(Pelorin::port_name(out), "out");
  EXPECT_EQ(Pelorin::datatype_path(out), "/prefix/x");
  EXPECT_FALSE(out.updated);
  EXPECT_EQ(out.value_ptr, nullptr);
}

}  // namespace

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "pelorin/pelorin.h"

namespace {

TEST(PortTest, ATriggerIsLatchedForOneCallAndThenGone) {
  Pelorin::EventPort port("vesk");
  EXPECT_FALSE(port.latch());
  port.fire();
  EXPECT_FALSE(port.is_triggered());  // pending until the framework latches it
  EXPECT_TRUE(port.latch());
  EXPECT_TRUE(port.is_triggered());
  port.reset(false);
  EXPECT_FALSE(port.is_triggered());
  EXPECT_FALSE(port.latch());
}

TEST(PortTest, SeveralFiringsBeforeALatchMakeOneTrigger) {
  Pelorin::EventPort port("vesk");
  port.fire();
  port.fire();
  port.fire();
  EXPECT_TRUE(port.latch());
  port.reset(false);
  EXPECT_FALSE(port.latch());
}

TEST(PortTest, AFiringDuringTheCallIsKeptForTheNextCall) {
  Pelorin::EventPort port("vesk");
  port.fire();
  ASSERT_TRUE(port.latch());
  port.fire();  // while the hook runs
  EXPECT_TRUE(port.is_triggered());
  port.reset(false);
  EXPECT_TRUE(port.latch());
}

TEST(PortTest, FiringNotifiesTheAttachedSignal) {
  Pelorin::TriggerSignal signal;
  Pelorin::EventPort port("vesk");
  port.attach(&signal);
  port.fire();
  EXPECT_TRUE(signal.wait_for(0));
}

TEST(PortTest, FiringFromAnotherThreadWhileTheFrameworkLatchesLosesNothing) {
  Pelorin::TriggerSignal signal;
  Pelorin::EventPort port("vesk");
  port.attach(&signal);
  constexpr int kFirings = 20000;
  std::atomic<bool> done{false};  // the firing thread has finished
  std::thread firer([&] {
    for (int i = 0; i < kFirings; ++i) port.fire();
    done.store(true);
  });
  int calls = 0;
  while (!done.load()) {
    signal.wait_for(100);
    if (port.latch()) {
      ++calls;
      EXPECT_TRUE(port.is_triggered());
      port.reset(false);
    }
  }
  firer.join();
  // The last firing came before `done`: it is latched now if not before.
  if (port.latch()) ++calls;
  EXPECT_GE(calls, 1);
  EXPECT_LE(calls, kFirings);
  EXPECT_FALSE(port.latch());
}

TEST(PortTest, PortsKeepTheirNamesAndDatatypes) {
  Pelorin::InPort<int> in("in", Pelorin::Datatype("/prefix/well-known.s/string_type"), true);
  Pelorin::OutPort<double> out("out", Pelorin::Datatype("/prefix/x"));
  EXPECT_EQ(in.name(), "in");
  EXPECT_EQ(in.datatype().path(), "/prefix/well-known.s/string_type");
  EXPECT_TRUE(in.queued());
  EXPECT_EQ(out.name(), "out");
  EXPECT_EQ(out.datatype().path(), "/prefix/x");
  EXPECT_FALSE(out.updated);
  EXPECT_EQ(out.value_ptr, nullptr);
  EXPECT_EQ(out.value, 0.0);
}

}  // namespace

/*
 * Checks what the base block does for a derived one: it owns the ports in registration order, lets
 * them wake its signal, and keeps its name and configuration. The ports registered here write
 * their name into a shared log when they are destroyed, which makes the order of destruction
 * visible. The log must be declared before the block, since the ports still write to it while the
 * block is going away.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pelorin/host.h"
#include "pelorin/pelorin.h"

namespace {

// Records its own destruction, so a test sees who destroyed which port.
template <typename Base>
class Recorded : public Base {
 public:
  // The log comes first; the remaining arguments go on to Base's constructor unchanged.
  template <typename... Args>
  Recorded(std::vector<std::string>* log, Args&&... args)
      : Base(std::forward<Args>(args)...), log_(log) {}
  // This body runs before Base's destructor, so the port's name can still be read.
  ~Recorded() override { log_->push_back(Pelorin::port_name(*this)); }

 private:
  std::vector<std::string>* log_;
};

class RecordedInPort : public Pelorin::InPortInternal {
 public:
  RecordedInPort(std::vector<std::string>* log, std::string name)
      : Pelorin::InPortInternal(std::move(name), Pelorin::Datatype("/in"), true), log_(log) {}
  ~RecordedInPort() override { log_->push_back(Pelorin::port_name(*this)); }
  void on_receive() override {}

 private:
  std::vector<std::string>* log_;
};

class TestBlock : public Pelorin::Block {
 public:
  TestBlock(std::vector<std::string>* log, const Pelorin::BlockConfiguration& configuration)
      : Pelorin::Block("test", configuration) {
    // The order of these calls matters: the tests expect the in-port first, then a, then b.
    event = make_eventport("event");
    in = static_cast<RecordedInPort*>(add_inport(std::make_unique<RecordedInPort>(log, "in")));
    // The cast stops at OutPort<int>, leaving the recording wrapper out of the field's type. The
    // wrapper's destructor still runs because the port destructors are virtual.
    out_a = static_cast<Pelorin::OutPort<int>*>(add_outport(
        std::make_unique<Recorded<Pelorin::OutPort<int>>>(log, "a", Pelorin::Datatype("/a"))));
    out_b = static_cast<Pelorin::OutPort<int>*>(add_outport(
        std::make_unique<Recorded<Pelorin::OutPort<int>>>(log, "b", Pelorin::Datatype("/b"))));
  }
  // Plain pointers into ports that the base owns; they stay usable for as long as the block lives.
  Pelorin::EventPort* event;
  RecordedInPort* in;
  Pelorin::OutPort<int>* out_a;
  Pelorin::OutPort<int>* out_b;
};

TEST(BlockTest, KeepsThePortsInRegistrationOrder) {
  std::vector<std::string> destroyed;
  TestBlock block(&destroyed, Pelorin::BlockConfiguration());
  ASSERT_EQ(Pelorin::event_ports(block).size(), 1u);
  EXPECT_EQ(Pelorin::event_ports(block)[0], block.event);
  EXPECT_EQ(Pelorin::port_name(*block.event), "event");
  ASSERT_EQ(Pelorin::in_ports(block).size(), 1u);
  EXPECT_EQ(Pelorin::in_ports(block)[0], block.in);
  ASSERT_EQ(Pelorin::out_ports(block).size(), 2u);
  EXPECT_EQ(Pelorin::out_ports(block)[0], block.out_a);
  EXPECT_EQ(Pelorin::out_ports(block)[1], block.out_b);
  // An entry here would mean that registering a port had destroyed it or a temporary copy.
  EXPECT_TRUE(destroyed.empty());
}

TEST(BlockTest, DestroysEveryPortItOwnsInReverseOrder) {
  // The inner scope ends the block before the log is compared. Registered as in, a, b, the ports
  // must go as b, a, in; the event port has no recording wrapper and so leaves no entry.
  std::vector<std::string> destroyed;
  { TestBlock block(&destroyed, Pelorin::BlockConfiguration()); }
  EXPECT_EQ(destroyed, (std::vector<std::string>{"b", "a", "in"}));
}

TEST(BlockTest, PortsNotifyTheBlocksSignal) {
  std::vector<std::string> destroyed;
  TestBlock block(&destroyed, Pelorin::BlockConfiguration());
  // A wait of 0 serves as a poll: nothing has fired yet, so registering ports must not have raised
  // the signal.
  EXPECT_FALSE(Pelorin::trigger_signal(block).wait_for(0));
  block.event->fire();
  EXPECT_TRUE(Pelorin::trigger_signal(block).wait_for(0));
  Pelorin::mark_pending(*block.in);
  EXPECT_TRUE(Pelorin::trigger_signal(block).wait_for(0));
}

TEST(BlockTest, KeepsNameAndAnOwnCopyOfTheConfiguration) {
  std::vector<std::string> destroyed;
  Pelorin::BlockConfiguration configuration;
  Pelorin::set_value(configuration, "width", "640");
  TestBlock block(&destroyed, configuration);
  // Changed only after the block was built, so a block holding a reference instead of a copy would
  // read 1 below.
  Pelorin::set_value(configuration, "width", "1");
  EXPECT_EQ(Pelorin::configuration(block).getInt("width"), 640);
  EXPECT_EQ(block.get_name(), "test");
  block.set_name("renamed");
  EXPECT_EQ(block.get_name(), "renamed");
  // TestBlock does not override process(), so this is the base's own result.
  EXPECT_TRUE(block.process());
}

}  // namespace

/*
 * Checks how a graph links out-ports to in-ports by name and passes published values along. Three
 * blocks of the same kind are added as a, b and c; a test connects some ports, publishes on one
 * block, calls pass_on for it and latches the receiving in-ports to see what arrived. The order of
 * adding matters, because a connection may only run from an earlier block to a later one.
 * Connections that break a rule must throw when they are made, with an exact kind and message.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pelorin/graph.h"
#include "pelorin/host.h"
#include "pelorin/pelorin.h"

namespace {

// A block with one out-port and one in-port of each of two datatypes.
class PortsBlock : public Pelorin::Block {
 public:
  // The int ports share the path "/i" and the float ports "/f", so this one block type gives both
  // matching and mismatched pairs.
  explicit PortsBlock(const std::string& name)
      : Pelorin::Block(name, Pelorin::BlockConfiguration()) {
    out_int = static_cast<Pelorin::OutPort<int>*>(
        add_outport(std::make_unique<Pelorin::OutPort<int>>("int_out", Pelorin::Datatype("/i"))));
    out_float = static_cast<Pelorin::OutPort<float>*>(add_outport(
        std::make_unique<Pelorin::OutPort<float>>("float_out", Pelorin::Datatype("/f"))));
    in_int = static_cast<Pelorin::InPort<int>*>(add_inport(
        std::make_unique<Pelorin::InPort<int>>("int_in", Pelorin::Datatype("/i"), true)));
    in_float = static_cast<Pelorin::InPort<float>*>(add_inport(
        std::make_unique<Pelorin::InPort<float>>("float_in", Pelorin::Datatype("/f"), true)));
  }
  // Publishes the way a block does in process(): the value, the pointer to it, then the flag.
  // pass_on needs both the pointer and the flag.
  void publish_int(int value) {
    out_int->value = value;
    out_int->value_ptr = &out_int->value;
    out_int->updated = true;
  }
  Pelorin::OutPort<int>* out_int;
  Pelorin::OutPort<float>* out_float;
  Pelorin::InPort<int>* in_int;
  Pelorin::InPort<float>* in_float;
};

class GraphTest : public ::testing::Test {
 protected:
  // The body runs after every member is constructed, so the blocks are complete when added. This
  // order is the one that connections have to follow.
  GraphTest() {
    graph.add_block("a", a);
    graph.add_block("b", b);
    graph.add_block("c", c);
  }
  // The blocks go before the graph their triggers wake.
  Pelorin::Graph graph;
  PortsBlock a{"a"};
  PortsBlock b{"b"};
  PortsBlock c{"c"};
};

TEST_F(GraphTest, AnUpdatedOutPortReachesEveryInPortItFeedsAndTriggersIt) {
  graph.connect("a", "int_out", "b", "int_in");
  graph.connect("a", "int_out", "c", "int_in");
  a.publish_int(7);
  graph.pass_on(a);
  // One pass_on must serve both receivers, each with its own trigger and the value 7.
  for (PortsBlock* receiver : {&b, &c}) {
    EXPECT_TRUE(Pelorin::latch(*receiver->in_int));
    ASSERT_NE(receiver->in_int->value_ptr, nullptr);
    EXPECT_EQ(*static_cast<const int*>(receiver->in_int->value_ptr), 7);
    // The block received an int, but its float in-port is not connected and must stay untriggered.
    EXPECT_FALSE(Pelorin::latch(*receiver->in_float));
  }
  // The host writes and clears the flag; passing on leaves it.
  EXPECT_TRUE(a.out_int->updated);
  // The graph's own signal must be up as well, so that a host waiting on the graph learns of the
  // arrival.
  EXPECT_TRUE(graph.trigger_signal().wait_for(0));
}

TEST_F(GraphTest, AnOutPortNotUpdatedOrWithoutAValuePassesNothingOn) {
  graph.connect("a", "int_out", "b", "int_in");
  // The first pass has neither flag nor value; the second, below, has the flag alone. The
  // receiver's pointer must stay null after both.
  graph.pass_on(a);
  EXPECT_FALSE(Pelorin::latch(*b.in_int));
  a.out_int->updated = true;  // marked, but no value published
  graph.pass_on(a);
  EXPECT_FALSE(Pelorin::latch(*b.in_int));
  EXPECT_EQ(b.in_int->value_ptr, nullptr);
}

TEST_F(GraphTest, OnlyTheFedInPortsAreFed) {
  graph.connect("b", "float_out", "c", "float_in");
  EXPECT_TRUE(graph.is_fed(*c.in_float));
  // This port shares its block with the fed one, and the next shares the fed port's name on
  // another block. Looking up by block or by port name alone would report one of them as fed.
  EXPECT_FALSE(graph.is_fed(*c.in_int));
  EXPECT_FALSE(graph.is_fed(*b.in_float));
}

struct Refusal {
  const char* label;
  const char* from_block;
  const char* from_port;
  const char* to_block;
  const char* to_port;
  Pelorin::ConnectionError::Kind kind;
  const char* message;
};

// GraphTest supplies a fresh graph for each row; WithParamInterface adds the parameter without
// bringing in a second Test base.
class GraphRefusalTest : public GraphTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(GraphRefusalTest, IsRefusedWhenMadeNamingWhatIsWrong) {
  // Prepares the FedTwice row, which aims at c.int_in again. No other row targets block c, so the
  // connection does not affect their outcome.
  graph.connect("a", "int_out", "c", "int_in");
  const Refusal& refusal = GetParam();
  try {
    graph.connect(refusal.from_block, refusal.from_port, refusal.to_block, refusal.to_port);
    // Leaves the test at once, so the checks after the handler run only when the connection was
    // refused.
    FAIL() << "connected";
  } catch (const Pelorin::ConnectionError& e) {
    EXPECT_EQ(e.kind(), refusal.kind);
    EXPECT_EQ(std::string(e.what()), refusal.message);
  }
  // The refusal must come before anything is recorded: no in-port of b may count as fed after a
  // failed attempt.
  EXPECT_FALSE(graph.is_fed(*b.in_int));
  EXPECT_FALSE(graph.is_fed(*b.in_float));
}

using Kind = Pelorin::ConnectionError::Kind;
// A port of the wrong direction counts as unknown: "int_in" exists on block a, but not among its
// out-ports. Feeding itself falls under the order rule, since a block is not listed after itself.
// The Backwards row uses matching datatypes, so only the order can be the cause.
INSTANTIATE_TEST_SUITE_P(
    Refusals, GraphRefusalTest,
    ::testing::Values(
        Refusal{"DifferentDatatypes", "a", "float_out", "b", "int_in", Kind::different_datatypes,
                "\"a.float_out\" (/f) cannot feed \"b.int_in\" (/i): different datatype paths"},
        Refusal{"UnknownFromBlock", "x", "int_out", "b", "int_in", Kind::unknown_from,
                "no block \"x\""},
        Refusal{"UnknownOutPort", "a", "int_in", "b", "int_in", Kind::unknown_from,
                "block \"a\" has no out-port \"int_in\""},
        Refusal{"UnknownToBlock", "a", "int_out", "y", "int_in", Kind::unknown_to,
                "no block \"y\""},
        Refusal{"UnknownInPort", "a", "int_out", "b", "int_out", Kind::unknown_to,
                "block \"b\" has no in-port \"int_out\""},
        Refusal{"Backwards", "b", "int_out", "a", "int_in", Kind::not_after,
                "\"b.int_out\" cannot feed \"a.int_in\": block \"a\" is not listed after \"b\""},
        Refusal{"ToItself", "b", "int_out", "b", "int_in", Kind::not_after,
                "\"b.int_out\" cannot feed \"b.int_in\": block \"b\" is not listed after \"b\""},
        Refusal{"FedTwice", "b", "int_out", "c", "int_in", Kind::fed_twice,
                "\"c.int_in\" is fed already"}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.label); });

}  // namespace

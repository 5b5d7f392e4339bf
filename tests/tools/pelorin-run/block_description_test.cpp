/*
 * Builds blocks by hand, without loading a plug-in, and compares the whole JSON line that
 * describe_block writes for each, so key order, escaping and the final line feed all count. A
 * block's ports come from its constructor, while its configuration is filled from the same plan
 * that is passed to the description.
 */
#include "block_description.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "graph_plan.h"
#include "host_graph.h"
#include "vesk/payloads.h"
#include "pelorin/host.h"

namespace pelorin_run {
namespace {

// Ports of every kind, made out of the order of their kinds.
class PortsBlock : public Pelorin::Block {
 public:
  // Out, event, in, out: a description that grouped ports by direction would differ from the
  // expected text.
  PortsBlock(std::string name, const Pelorin::BlockConfiguration& configuration)
      : Pelorin::Block(std::move(name), configuration) {
    add_outport(std::make_unique<Pelorin::OutPortInternal>(
        "count", Pelorin::Datatype("/prefix/acme.u/crowd_count")));
    make_eventport("tick");
    add_inport(std::make_unique<vesk::ExposureInPort>(
        "text", Pelorin::Datatype(vesk::kExposureDatatype), true));
    // The quotes in the name must come out escaped in the JSON.
    add_outport(std::make_unique<Pelorin::OutPortInternal>(
        "say \"x\"", Pelorin::Datatype(vesk::kExposureDatatype)));
  }
};

TEST(BlockDescriptionTest, TypeConfigurationAsReadAndPortsInTheOrderMade) {
  // The repeated key is expected once, at its first place with its last value: width 768, then
  // 640, gives "width":"640" ahead of label.
  BlockPlan plan{"crowd", "CrowdBlock",
                 {{"width", "768"}, {"label", "a\tb"}, {"width", "640"}, {"on", "true"}}};
  Pelorin::BlockConfiguration configuration;
  for (const auto& [key, value] : plan.config) Pelorin::set_value(configuration, key, value);
  const GraphBlock block{plan.name, plan.type, std::make_unique<PortsBlock>(plan.name, configuration)};
  EXPECT_EQ(describe_block(block, plan),
            "{\"block\":\"crowd\",\"type\":\"CrowdBlock\","
            "\"config\":{\"width\":\"640\",\"label\":\"a\\tb\",\"on\":\"true\"},"
            "\"ports\":[{\"name\":\"count\",\"direction\":\"out\","
            "\"datatype\":\"/prefix/acme.u/crowd_count\"},"
            "{\"name\":\"tick\",\"direction\":\"event\",\"datatype\":\"\"},"
            "{\"name\":\"text\",\"direction\":\"in\","
            "\"datatype\":\"/prefix/well-known.s/string_type\"},"
            "{\"name\":\"say \\\"x\\\"\",\"direction\":\"out\","
            "\"datatype\":\"/prefix/well-known.s/string_type\"}]}\n");
}

TEST(BlockDescriptionTest, ABlockWithoutConfigurationOrPorts) {
  const BlockPlan plan{"q", "QuietBlock", {}};
  // Empty configuration and ports are still written, as {} and [].
  const GraphBlock block{"q", "QuietBlock",
                         std::make_unique<Pelorin::Block>("q", Pelorin::BlockConfiguration{})};
  EXPECT_EQ(describe_block(block, plan),
            "{\"block\":\"q\",\"type\":\"QuietBlock\",\"config\":{},\"ports\":[]}\n");
}

}  // namespace
}  // namespace pelorin_run

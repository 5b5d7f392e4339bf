/*
 * Parses one whole graph text and checks the plan it becomes, then checks the error for a file
 * that cannot be opened. parse_graph takes the text, the file name for messages and the directory
 * that relative plug-in paths start from, so the first test needs no file on disk.
 */
#include "graph_plan.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace pelorin_run {
namespace {

using Settings = std::vector<std::pair<std::string, std::string>>;

TEST(GraphPlanTest, ReadsTheFileAsTheHostRunsIt) {
  const GraphPlan plan = parse_graph(
      R"({"plugins":["lib/a.so","/abs/b.so"],
          "blocks":[{"name":"vesk","type":"VeskBlock",
                     "config":{"width":768,"height":-576,"debug_box":true,"label":"x y"}},
                    {"name":"limit","type":"ExposureLimitBlock"}],
          "connections":[{"from":"vesk.object_pixel_velocities","to":"limit.in.put"}]})",
      "graph.json", "/home/g");
  // A relative plug-in path is joined to the directory given; an absolute one stays as written.
  EXPECT_EQ(plan.plugins, (std::vector<std::string>{"/home/g/lib/a.so", "/abs/b.so"}));
  ASSERT_EQ(plan.blocks.size(), 2u);
  EXPECT_EQ(plan.blocks[0].name, "vesk");
  EXPECT_EQ(plan.blocks[0].type, "VeskBlock");
  // The texts getInt and getBool read; the keys in the order the file gives.
  EXPECT_EQ(plan.blocks[0].config, (Settings{{"width", "768"},
                                             {"height", "-576"},
                                             {"debug_box", "true"},
                                             {"label", "x y"}}));
  EXPECT_TRUE(plan.blocks[1].config.empty());
  ASSERT_EQ(plan.connections.size(), 1u);
  // Block names hold no "."; a port's name may.
  EXPECT_EQ(plan.connections[0].from_block, "vesk");
  EXPECT_EQ(plan.connections[0].from_port, "object_pixel_velocities");
  EXPECT_EQ(plan.connections[0].to_block, "limit");
  // "limit.in.put" is split at its first dot, which leaves "in.put" whole as the port.
  EXPECT_EQ(plan.connections[0].to_port, "in.put");
  // Only the first block sets a width; a key that no block sets gives nullopt, not an empty text.
  EXPECT_EQ(plan.first_setting("width"), "768");
  EXPECT_EQ(plan.first_setting("channel_num"), std::nullopt);
  EXPECT_EQ(plan.at("blocks[1].type"), "graph.json: blocks[1].type: ");
}

TEST(GraphPlanTest, AFileThatCannotBeReadIsNamedWithTheReason) {
  try {
    read_graph_file("/nonexistent/graph.json");
    FAIL() << "read";
  } catch (const GraphFileError& e) {
    // The reason is the system's own text for a missing file, so this path must not exist where
    // the test runs.
    EXPECT_EQ(std::string(e.what()),
              "/nonexistent/graph.json: cannot open: No such file or directory");
  }
}

}  // namespace
}  // namespace pelorin_run

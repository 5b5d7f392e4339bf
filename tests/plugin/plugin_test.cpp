// Registration: the one block type, and its factory.
#include <gtest/gtest.h>

#include "fakes/fake_subscriber.h"
#include "pelorin/host.h"
#include "support/test_support.h"

// Calls the plugin's C entry point on a registry, then takes the factory stored there by name and
// builds blocks with it. Registration has to come first in each test, as the registry starts
// empty. What the factory hands back is then checked: separate blocks, copies that work alone, and
// errors passed to the caller.
extern "C" int lib_register_cpp(Pelorin::IRegistry* registry);

namespace vesk {
namespace {

class PluginTest : public ::testing::Test {
 protected:
  // The fake library is one shared instance, so calls recorded by an earlier test would upset the
  // create count checked below.
  void SetUp() override { fake::SubscriberLibrary::instance().reset(); }
  Pelorin::Registry registry;
};

TEST_F(PluginTest, RegistersExactlyVeskBlock) {
  EXPECT_EQ(lib_register_cpp(&registry), 0);
  EXPECT_EQ(registry.names(), std::vector<std::string>{"VeskBlock"});
}

// Each call makes a block of its own, named and configured as that call
// asks, whatever tools come with it.
TEST_F(PluginTest, FactoryMakesDistinctBlocksAndIgnoresTools) {
  lib_register_cpp(&registry);
  const Pelorin::BlockFactory* factory = registry.find("VeskBlock");
  ASSERT_NE(factory, nullptr);
  Pelorin::InitTools tools;
  const Pelorin::InitTools other_tools;
  std::unique_ptr<Pelorin::Block> first =
      (*factory)("vesk", block_config(640, 480, 2, true), tools);
  std::unique_ptr<Pelorin::Block> second =
      (*factory)("other", block_config(640, 480, 2, false), other_tools);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(first->get_name(), "vesk");
  EXPECT_EQ(second->get_name(), "other");
  const auto box_count = [](Pelorin::Block& block) {
    return static_cast<BoundingBoxOutPort*>(Pelorin::out_ports(block).at(1))->value.count;
  };
  // The test never runs process(), so this box is already in the port's value once the block is
  // built.
  EXPECT_EQ(box_count(*first), 1u);   // the debug box
  EXPECT_EQ(box_count(*second), 0u);
}

TEST_F(PluginTest, CopiesOfTheFactoryBehaveAlike) {
  lib_register_cpp(&registry);
  // Held on the heap so that it can be destroyed before the call: the moved-to factory must work
  // without its source.
  auto copy = std::make_unique<Pelorin::BlockFactory>(*registry.find("VeskBlock"));
  Pelorin::BlockFactory moved = std::move(*copy);
  copy.reset();  // the copies go in any order
  std::unique_ptr<Pelorin::Block> block = moved("b", block_config(), Pelorin::InitTools{});
  EXPECT_NE(block, nullptr);
}

TEST_F(PluginTest, FactoryPassesConstructionErrorsOn) {
  lib_register_cpp(&registry);
  Pelorin::BlockConfiguration missing_width;
  // Only the height is set, so construction fails over the width, before any subscriber is
  // created.
  Pelorin::set_value(missing_width, "height", "480");
  EXPECT_THROW((*registry.find("VeskBlock"))("b", missing_width, Pelorin::InitTools{}),
               std::invalid_argument);
  EXPECT_EQ(fake::SubscriberLibrary::instance().count("create"), 0);
}

}  // namespace
}  // namespace vesk

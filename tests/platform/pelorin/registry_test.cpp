/*
 * Checks how a registry maps type names to block factories. Each test fills a registry of its own,
 * through register_block or register_factory, looks a name up with find(), and calls the factory
 * it gets to see which one is behind the name.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pelorin/host.h"
#include "pelorin/pelorin.h"

namespace {

// Adds nothing to the base class. It takes no InitTools, so the factories written by hand below
// leave that parameter unnamed.
class NamedBlock : public Pelorin::Block {
 public:
  NamedBlock(std::string name, const Pelorin::BlockConfiguration& configuration)
      : Pelorin::Block(std::move(name), configuration) {}
};

TEST(RegistryTest, FindsWhatWasRegisteredAndNothingElse) {
  Pelorin::Registry registry;
  registry.register_block<NamedBlock>("First");
  registry.register_block<NamedBlock>("Second");
  EXPECT_EQ(registry.names(), (std::vector<std::string>{"First", "Second"}));
  EXPECT_EQ(registry.find("Third"), nullptr);
  const Pelorin::BlockFactory* factory = registry.find("Second");
  ASSERT_NE(factory, nullptr);
  Pelorin::BlockConfiguration configuration;
  const auto block = (*factory)("b", configuration, Pelorin::InitTools{});
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->get_name(), "b");
}

TEST(RegistryTest, KeepsItsOwnCopyOfNameAndFactory) {
  Pelorin::Registry registry;
  int made = 0;
  {
    std::string name = "Counted";
    Pelorin::BlockFactory factory = [&made](std::string block_name,
                                            const Pelorin::BlockConfiguration& configuration,
                                            const Pelorin::InitTools&) {
      ++made;
      return std::unique_ptr<Pelorin::Block>(new NamedBlock(block_name, configuration));
    };
    registry.register_factory(name, factory);
    // Both originals change after the registration and then go out of scope, so a registry that
    // only referred to them would fail the lookup or the call below.
    name = "Changed";
    factory = nullptr;
  }
  const Pelorin::BlockFactory* found = registry.find("Counted");
  ASSERT_NE(found, nullptr);
  (*found)("x", Pelorin::BlockConfiguration(), Pelorin::InitTools{});
  EXPECT_EQ(made, 1);
}

TEST(RegistryTest, ALaterRegistrationReplacesAnEarlierOne) {
  Pelorin::Registry registry;
  int which = 0;
  // The returned factory copies value, which dies when this call returns, but refers to which, so
  // that running it shows which registration was kept.
  const auto factory_setting = [&which](int value) {
    return [&which, value](std::string name, const Pelorin::BlockConfiguration& configuration,
                           const Pelorin::InitTools&) {
      which = value;
      return std::unique_ptr<Pelorin::Block>(new NamedBlock(name, configuration));
    };
  };
  registry.register_factory("T", factory_setting(1));
  registry.register_factory("T", factory_setting(2));
  EXPECT_EQ(registry.names(), std::vector<std::string>{"T"});
  (*registry.find("T"))("x", Pelorin::BlockConfiguration(), Pelorin::InitTools{});
  EXPECT_EQ(which, 2);
}

}  // namespace

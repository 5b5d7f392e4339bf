/*
 * Turns a GraphPlan into running blocks in three steps, each resting on the one before: loading
 * the libraries fills the registry, the registry's factories make the blocks, and the blocks are
 * then joined in the graph. Mistakes and plug-in failures on the way become GraphBuildErrors,
 * whose text starts with the place in the graph file and whose status tells a wrong plan from
 * failing plug-in code. Once built, text_target looks through the blocks for the in-port that
 * standard input may feed; it relies on the connections being made, since a fed in-port is
 * refused.
 */
#include "host_graph.h"

#include <new>
#include <string>
#include <system_error>
#include <utility>

#include "vesk/payloads.h"

namespace pelorin_run {
namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// Two names give "a, b"; an empty list gives `none`, so that a message still says something there.
std::string listed(const std::vector<std::string>& names, const char* none) {
  std::string list;
  for (const auto& name : names) {
    if (!list.empty()) list += ", ";
    list += name;
  }
  return list.empty() ? none : list;
}

// The plug-ins as the messages name them.
std::string plugins_of(const GraphPlan& plan) {
  return plan.plugins.size() == 1 ? plan.plugins.front()
                                  : "the graph's plug-ins (" + listed(plan.plugins, "") + ")";
}

// The cast gives null for an in-port that is not an InPortInternal; with no datatype path to
// compare, it counts as taking no text.
bool takes_text(const Pelorin::InPortProvider& port) {
  const auto* typed = dynamic_cast<const Pelorin::InPortInternal*>(&port);
  return typed != nullptr && Pelorin::datatype_path(*typed) == vesk::kExposureDatatype;
}

}  // namespace

// Rethrows the exception so that the handlers can sort it by type. std::bad_alloc and
// std::system_error both derive from std::exception, so their handlers must stay ahead of the
// general one.
std::string what_of(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::bad_alloc&) {
    return "out of memory (std::bad_alloc)";
  } catch (const std::system_error& e) {
    // What std::thread throws when there is no memory for a thread's stack,
    // whose own text names neither.
    if (e.code() == std::errc::resource_unavailable_try_again) {
      return std::string("out of memory, or of the threads a process may have: a thread could "
                         "not be started (") + e.what() + ")";
    }
    return e.what();
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "an exception not derived from std::exception";
  }
}

HostGraph::HostGraph(const GraphPlan& plan) {
  try {
    load_plugins(plan);
    make_blocks(plan);
    connect(plan);
  } catch (...) {
    // The destructor does not run for an object whose constructor throws, so the blocks made so
    // far are taken down here, while the graph and the libraries still exist.
    destroy_blocks();
    throw;
  }
}

HostGraph::~HostGraph() { destroy_blocks(); }

// Popping from the back fixes the order, which a vector's own clearing does not promise. A second
// call finds the vector empty and does nothing, so the destructor may follow an explicit call.
void HostGraph::destroy_blocks() noexcept {
  while (!blocks_.empty()) blocks_.pop_back();
}

void HostGraph::load_plugins(const GraphPlan& plan) {
  for (std::size_t i = 0; i < plan.plugins.size(); ++i) {
    const std::string& path = plan.plugins[i];
    const std::string at = plan.at("plugins[" + std::to_string(i) + "]");
    try {
      plugins_.push_back(std::make_unique<PluginLibrary>(path));
    } catch (const PluginLoadError& e) {
      throw GraphBuildError(kExitUsage, at + e.what());
    }
    // Each library gets its own adapter, but all of them share registry_ and type_owners_; that is
    // how a type taken by an earlier library is noticed.
    LibraryRegistry registering(registry_, type_owners_,
                                plan.file.empty() ? path : "plugins[" + std::to_string(i) +
                                                               "] (" + path + ")");
    try {
      const int status = plugins_.back()->register_function()(&registering);
      if (status != 0) {
        throw GraphBuildError(kExitFailure, at + "lib_register_cpp of " + path + " returned " +
                                                std::to_string(status));
      }
      // register_factory only records a conflict, so it has to be asked for once the library has
      // returned. A nonzero status is reported first.
      if (registering.conflict()) throw GraphBuildError(kExitUsage, at + *registering.conflict());
    } catch (const GraphBuildError&) {
      // Without this handler the catch-all below would wrap the error a second time and turn a
      // conflict's status 2 into 1.
      throw;
    } catch (...) {
      throw GraphBuildError(kExitFailure, at + "lib_register_cpp of " + path +
                                              " failed: " + what_of(std::current_exception()));
    }
  }
}

void HostGraph::make_blocks(const GraphPlan& plan) {
  // Every type is checked before any block is made, so that a mistake in the
  // file costs no block's construction (and no connection to the service).
  for (std::size_t i = 0; i < plan.blocks.size(); ++i) {
    const std::string& type = plan.blocks[i].type;
    if (registry_.find(type) == nullptr) {
      throw GraphBuildError(
          kExitUsage, plan.at("blocks[" + std::to_string(i) + "].type") + "block type \"" +
                          type + "\" is not registered by " + plugins_of(plan) +
                          "; registered types: " + listed(registry_.names(), "none"));
    }
  }
  for (std::size_t i = 0; i < plan.blocks.size(); ++i) {
    const BlockPlan& made = plan.blocks[i];
    const std::string at = plan.at("blocks[" + std::to_string(i) + "]");
    Pelorin::BlockConfiguration configuration;
    for (const auto& entry : made.config) {
      Pelorin::set_value(configuration, entry.first, entry.second);
    }
    std::unique_ptr<Pelorin::Block> block;
    try {
      // The result of find is used unchecked because the loop above has found every type and
      // nothing registers in between.
      block = (*registry_.find(made.type))(made.name, configuration, Pelorin::InitTools{});
    } catch (...) {
      throw GraphBuildError(kExitFailure, at + "cannot make block \"" + made.name +
                                              "\" of type " + made.type + ": " +
                                              what_of(std::current_exception()));
    }
    if (!block) {
      throw GraphBuildError(kExitFailure, at + "the factory of " + made.type + " made no block");
    }
    // The graph is given the block itself, not the pointer: moving the pointer into blocks_, or
    // growing that vector, leaves the block at the same address.
    graph_.add_block(made.name, *block);
    blocks_.push_back(GraphBlock{made.name, made.type, std::move(block)});
  }
}

void HostGraph::connect(const GraphPlan& plan) {
  using Kind = Pelorin::ConnectionError::Kind;
  for (std::size_t i = 0; i < plan.connections.size(); ++i) {
    const ConnectionPlan& connection = plan.connections[i];
    const std::string place = "connections[" + std::to_string(i) + "]";
    try {
      graph_.connect(connection.from_block, connection.from_port, connection.to_block,
                     connection.to_port);
    } catch (const Pelorin::ConnectionError& e) {
      // Picks the part of the connection to blame: an unknown source gives "connections[0].from",
      // differing datatypes concern both ends and give "connections[0]", and the remaining kinds
      // give "connections[0].to".
      const char* side = e.kind() == Kind::unknown_from ? ".from"
                         : e.kind() == Kind::different_datatypes ? ""
                                                                 : ".to";
      throw GraphBuildError(kExitUsage, plan.at(place + side) + e.what());
    }
  }
}

std::optional<TextTarget> HostGraph::text_target(const std::optional<std::string>& input) const {
  if (input) {
    // Splits at the first dot: "cam.text" means block "cam" and port "text", while "a.b.c" means
    // block "a" and port "b.c".
    const std::size_t dot = input->find('.');
    const std::string block_name = input->substr(0, dot);
    const std::string port_name = input->substr(dot + 1);
    for (std::size_t i = 0; i < blocks_.size(); ++i) {
      if (blocks_[i].name != block_name) continue;
      for (Pelorin::InPortProvider* port : Pelorin::in_ports(*blocks_[i].block)) {
        if (Pelorin::port_name(*port) != port_name) continue;
        if (!takes_text(*port)) {
          throw GraphBuildError(kExitUsage, "--input " + *input + ": the in-port takes no text (" +
                                                vesk::kExposureDatatype + ")");
        }
        if (graph_.is_fed(*port)) {
          throw GraphBuildError(kExitUsage,
                                "--input " + *input + ": the in-port is fed by a connection");
        }
        return TextTarget{i, port};
      }
      // Reached once the named block has been searched in full, so the message can blame the port;
      // the throw after the outer loop blames the block name.
      throw GraphBuildError(kExitUsage, "--input " + *input + ": block \"" + block_name +
                                            "\" has no in-port \"" + port_name + "\"");
    }
    throw GraphBuildError(kExitUsage, "--input " + *input + ": no block \"" + block_name + "\"");
  }
  std::optional<TextTarget> found;
  std::vector<std::string> candidates;
  for (std::size_t i = 0; i < blocks_.size(); ++i) {
    for (Pelorin::InPortProvider* port : Pelorin::in_ports(*blocks_[i].block)) {
      // Fed in-ports are passed over here, whereas naming one with --input is an error.
      if (!takes_text(*port) || graph_.is_fed(*port)) continue;
      candidates.push_back(blocks_[i].name + "." + Pelorin::port_name(*port));
      found = TextTarget{i, port};
    }
  }
  // `found` holds the last candidate, which is the right one only if it is the sole one. With two,
  // such as a.text and b.text, the user must choose; with none, the result stays empty and is no
  // error.
  if (candidates.size() > 1) {
    throw GraphBuildError(kExitUsage, "standard input could feed " + listed(candidates, "") +
                                          ": choose one with --input BLOCK.PORT");
  }
  return found;
}

}  // namespace pelorin_run

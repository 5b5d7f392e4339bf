// The graph pelorin-run runs: its block libraries loaded and registered, its
// blocks made in order and connected, and standard input's in-port chosen.
// Everything made is destroyed in the reverse order.
#ifndef PELORIN_RUN_HOST_GRAPH_H
#define PELORIN_RUN_HOST_GRAPH_H

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "graph_plan.h"
#include "pelorin/graph.h"
#include "pelorin/host.h"
#include "pelorin/pelorin.h"
#include "library_registry.h"
#include "plugin_library.h"

namespace pelorin_run {

// A graph that cannot be run; `status` is the exit status (2 for a mistake
// in what was given, 1 for a failure of the plug-in's code).
class GraphBuildError : public std::runtime_error {
 public:
  GraphBuildError(int status, const std::string& what)
      : std::runtime_error(what), status_(status), message_(what) {}
  int status() const { return status_; }
  // All of the message, where what() ends at a NUL byte a name may hold.
  const std::string& message() const { return message_; }

 private:
  int status_;
  std::string message_;
};

struct GraphBlock {
  std::string name;
  std::string type;
  std::unique_ptr<Pelorin::Block> block;
};

// Where standard input goes: none when no block takes text.
struct TextTarget {
  std::size_t block_index;
  Pelorin::InPortProvider* port;
};

// The what() of an exception, or a text saying it has none.
std::string what_of(std::exception_ptr error);

class HostGraph {
 public:
  // Throws GraphBuildError; what was made by then is destroyed first.
  explicit HostGraph(const GraphPlan& plan);
  ~HostGraph();
  HostGraph(const HostGraph&) = delete;
  HostGraph& operator=(const HostGraph&) = delete;

  const std::vector<GraphBlock>& blocks() const { return blocks_; }
  Pelorin::Graph& graph() { return graph_; }

  // The text in-port named by `input` (BLOCK.PORT), else the only one that
  // no connection feeds. Throws GraphBuildError (status 2).
  std::optional<TextTarget> text_target(const std::optional<std::string>& input) const;

  // In the reverse order of their making.
  void destroy_blocks() noexcept;

 private:
  void load_plugins(const GraphPlan& plan);
  void make_blocks(const GraphPlan& plan);
  void connect(const GraphPlan& plan);

  // Declared in the order they must outlive each other: the libraries' code
  // runs the factories and the blocks, the graph is woken by the blocks.
  std::vector<std::unique_ptr<PluginLibrary>> plugins_;
  Pelorin::Registry registry_;
  TypeOwners type_owners_;  // which library registered each type of registry_
  Pelorin::Graph graph_;
  std::vector<GraphBlock> blocks_;
};

}  // namespace pelorin_run

#endif  // PELORIN_RUN_HOST_GRAPH_H

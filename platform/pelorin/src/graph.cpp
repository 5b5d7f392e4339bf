/*
 * Links out-ports of named blocks to in-ports of others and moves values along these links. The
 * order of add_block calls matters: connect lets a block feed only one listed after it, so no
 * chain of links leads back to an earlier entry. Once connect has recorded a link, pass_on hands
 * updated values to the linked in-ports and marks them pending, and taken tells whether these
 * marks are gone. Blocks and ports are held by plain pointer, so they must outlive the graph's use
 * of them.
 */
#include "pelorin/graph.h"

#include <atomic>
#include <string>

#include "pelorin/host.h"
#include "pelorin/pelorin.h"

namespace Pelorin {
namespace {

std::string shown(const std::string& block, const std::string& port) {
  return "\"" + block + "." + port + "\"";
}

template <typename PortType>
PortType* port_named(const std::vector<PortType*>& ports, const std::string& name) {
  for (PortType* port : ports) {
    if (port_name(*port) == name) return port;
  }
  return nullptr;
}

}  // namespace

ConnectionError::ConnectionError(Kind kind, const std::string& what)
    : std::runtime_error(what), kind_(kind) {}

ConnectionError::~ConnectionError() = default;

Graph::Graph() = default;

Graph::~Graph() = default;

void Graph::add_block(const std::string& name, Block& block) {
  nodes_.push_back(Node{name, &block});
  // From here on the block's signal also notifies signal_, so a waiter there wakes for any listed
  // block; a notification the block has already kept is passed on at once.
  Pelorin::trigger_signal(block).forward_to(&signal_);
}

const Graph::Node* Graph::find(const std::string& name) const {
  for (const Node& node : nodes_) {
    // The first match wins, so a block added later under the same name cannot be reached by
    // connect.
    if (node.name == name) return &node;
  }
  return nullptr;
}

void Graph::connect(const std::string& from_block, const std::string& from_port,
                    const std::string& to_block, const std::string& to_port) {
  using Kind = ConnectionError::Kind;
  const Node* from_node = find(from_block);
  if (from_node == nullptr) {
    throw ConnectionError(Kind::unknown_from, "no block \"" + from_block + "\"");
  }
  const OutPortInternal* out = port_named(out_ports(*from_node->block), from_port);
  if (out == nullptr) {
    throw ConnectionError(Kind::unknown_from, "block \"" + from_block +
                                                  "\" has no out-port \"" + from_port + "\"");
  }
  const Node* to_node = find(to_block);
  if (to_node == nullptr) {
    throw ConnectionError(Kind::unknown_to, "no block \"" + to_block + "\"");
  }
  InPortProvider* in = port_named(in_ports(*to_node->block), to_port);
  if (in == nullptr) {
    throw ConnectionError(Kind::unknown_to, "block \"" + to_block +
                                                "\" has no in-port \"" + to_port + "\"");
  }
  // Both pointers lead into nodes_, so comparing them compares list positions; equality also
  // refuses a block that feeds itself.
  if (to_node <= from_node) {
    throw ConnectionError(Kind::not_after, shown(from_block, from_port) + " cannot feed " +
                                               shown(to_block, to_port) + ": block \"" +
                                               to_block + "\" is not listed after \"" +
                                               from_block + "\"");
  }
  if (is_fed(*in)) {
    throw ConnectionError(Kind::fed_twice, shown(to_block, to_port) + " is fed already");
  }
  // An in-port of the framework's own kinds has a datatype; one that is only
  // a provider has none to compare, and takes no connection.
  const auto* typed_in = dynamic_cast<const InPortInternal*>(in);
  const std::string& out_path = datatype_path(*out);
  const std::string in_path = typed_in != nullptr ? datatype_path(*typed_in) : std::string();
  if (typed_in == nullptr || in_path != out_path) {
    throw ConnectionError(Kind::different_datatypes,
                          shown(from_block, from_port) + " (" + out_path + ") cannot feed " +
                              shown(to_block, to_port) + " (" +
                              (typed_in != nullptr ? in_path : "no datatype") +
                              "): different datatype paths");
  }
  // Reached only when every check has passed, so a throw leaves connections_ as it was.
  connections_.push_back(Connection{out, in});
}

void Graph::pass_on(const Block& block) const {
  for (const OutPortInternal* out : out_ports(block)) {
    // Marked updated without a value: there is nothing to pass on.
    if (!out->updated || out->value_ptr == nullptr) continue;
    for (const Connection& connection : connections_) {
      if (connection.from != out) continue;
      // The pointer is set and the port marked before on_receive runs, so the handler finds both
      // in place.
      connection.to->value_ptr = out->value_ptr;
      mark_pending(*connection.to);
      connection.to->on_receive();
    }
  }
}

bool Graph::taken(const Block& block) const {
  for (const OutPortInternal* out : out_ports(block)) {
    for (const Connection& connection : connections_) {
      if (connection.from != out) continue;
      // One pending receiver is enough for false; a block with no connections counts as taken.
      if (HostAccess::pending(*connection.to).load(std::memory_order_acquire)) return false;
    }
  }
  return true;
}

bool Graph::is_fed(const InPortProvider& port) const {
  for (const Connection& connection : connections_) {
    if (connection.to == &port) return true;
  }
  return false;
}

}  // namespace Pelorin

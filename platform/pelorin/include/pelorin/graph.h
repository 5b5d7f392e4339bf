// The framework's port connections: which out-port of which block feeds
// which in-port of a later one, and the passing on of published values.
// A host side of libpelorin-shared, like host.h; block libraries never
// include it.
#ifndef PELORIN_GRAPH_H
#define PELORIN_GRAPH_H

#include <stdexcept>
#include <string>
#include <vector>

#include "pelorin/host.h"
#include "pelorin/pelorin.h"

namespace Pelorin {

// A connection the graph refuses; what() names the ports involved.
class PELORIN_API ConnectionError : public std::runtime_error {
 public:
  enum class Kind {
    // No such block, or it has no such out-port.
    unknown_from,
    // No such block, or it has no such in-port.
    unknown_to,
    // The receiving block is not listed after the feeding one.
    not_after,
    // The in-port is fed by another connection already.
    fed_twice,
    // Both ports exist; their datatype paths differ.
    different_datatypes,
  };
  ConnectionError(Kind kind, const std::string& what);
  ~ConnectionError() override;
  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};

// Blocks in the order they process, and the connections between them. It
// refers to the blocks, which the host owns and keeps alive as long as the
// graph is used.
class PELORIN_API Graph {
 public:
  Graph();
  ~Graph();
  Graph(const Graph&) = delete;
  Graph& operator=(const Graph&) = delete;

  // Names are the host's: unique, and used in the messages. The block's
  // triggers wake the graph's signal from now on, so the block must be
  // destroyed before the graph.
  void add_block(const std::string& name, Block& block);

  // Connects out-port `from_port` of block `from_block` to in-port `to_port`
  // of `to_block`, which must be listed after it. Throws ConnectionError.
  void connect(const std::string& from_block, const std::string& from_port,
               const std::string& to_block, const std::string& to_port);

  // Passes the value of every updated out-port of `block` on to the in-ports
  // it feeds: each sees the out-port's value through its value_ptr and is
  // triggered, so that its block's next processing call handles it. The
  // out-ports' `updated` flags are left for the host, which writes them.
  void pass_on(const Block& block) const;

  // Whether a connection feeds `port`.
  bool is_fed(const InPortProvider& port) const;

  // Whether every value `block` passed on has been taken: no in-port it
  // feeds is still triggered without its block's processing call having
  // latched the trigger. The payload is the publisher's own storage, so a
  // block that processes again before that would replace a value its
  // readers have not seen; the host holds its processing back until then.
  bool taken(const Block& block) const;

  // Notified whenever a port of any of the graph's blocks is triggered: the
  // framework's one thread waits on it.
  TriggerSignal& trigger_signal() { return signal_; }

 private:
  struct Node {
    std::string name;
    Block* block;
  };
  struct Connection {
    const OutPortInternal* from;
    InPortProvider* to;
  };
  const Node* find(const std::string& name) const;

  TriggerSignal signal_;
  std::vector<Node> nodes_;
  std::vector<Connection> connections_;
};

}  // namespace Pelorin

#endif  // PELORIN_GRAPH_H

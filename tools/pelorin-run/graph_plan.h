// A graph of blocks as pelorin-run runs it: the block libraries, the blocks
// in processing order with their configurations, and the connections. The
// one-block command line is a graph of one block; a graph file gives any.
#ifndef PELORIN_RUN_GRAPH_PLAN_H
#define PELORIN_RUN_GRAPH_PLAN_H

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "declared_payload.h"

namespace pelorin_run {

struct BlockPlan {
  std::string name;
  std::string type;
  // Values as text.
  std::vector<std::pair<std::string, std::string>> config;

  // The value of `key`, if any (a later one replaces an earlier one).
  std::optional<std::string> setting(const std::string& key) const;
};

struct ConnectionPlan {
  std::string from_block;
  std::string from_port;
  std::string to_block;
  std::string to_port;
};

struct GraphPlan {
  // Paths as dlopen takes them.
  std::vector<std::string> plugins;
  std::vector<BlockPlan> blocks;
  std::vector<ConnectionPlan> connections;
  // The payload layouts of "datatypes", in the file's order.
  DeclaredDatatypes datatypes;
  // Where a mistake is: empty for the one-block command line, else the file
  // name; places are "blocks[1].type", "connections[0].to" and the like.
  std::string file;

  // `place` in the file, with ": " after it, or nothing for the command line.
  std::string at(const std::string& place) const;
  // The first block's value of `key`, if any block has one.
  std::optional<std::string> first_setting(const std::string& key) const;
};

// A mistake in a graph file; what() is "FILE: PLACE: reason".
class GraphFileError : public std::runtime_error {
 public:
  explicit GraphFileError(const std::string& what) : std::runtime_error(what), message_(what) {}
  // All of the message, where what() ends at a NUL byte a key may hold.
  const std::string& message() const { return message_; }

 private:
  std::string message_;
};

// The largest graph file read: thousands of blocks take a few hundred KiB.
inline constexpr std::size_t kMaxGraphFileBytes = 16u << 20;

// Reads the graph file at `path` (plug-in paths taken relative to its
// folder). Throws GraphFileError.
GraphPlan read_graph_file(const std::string& path);

// The same for the file's text; `file` names it in messages, `folder` is
// where relative plug-in paths start.
GraphPlan parse_graph(const std::string& text, const std::string& file,
                      const std::string& folder);

}  // namespace pelorin_run

#endif  // PELORIN_RUN_GRAPH_PLAN_H

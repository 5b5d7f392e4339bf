/*
 * Turns the text of a graph file into a GraphPlan, or stops at the first mistake with a
 * GraphFileError that names the file. read_graph_file() loads the text and derives the folder,
 * parse_graph() parses the JSON, and Reader checks its shape and fills the plan: top-level keys
 * first, then plugins, blocks, connections and datatypes. Errors from the text, JSON and datatype
 * readers are caught and rethrown as the same error type. Connections are only split into names
 * here, not matched against the plan's blocks.
 */
#include "graph_plan.h"

#include <cstdint>
#include <limits>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "block_name.h"
#include "strict_json/document.h"
#include "strict_json/text_file.h"
#include "payload_table.h"

namespace pelorin_run {
namespace {

// Objects keep the order of their keys: a block's configuration is listed
// as it was given.
using json = nlohmann::ordered_json;

// Never returns, which the checks rely on: member(), for one, dereferences its iterator right
// after the call that refuses a missing key.
[[noreturn]] void refuse(const std::string& file, const std::string& place,
                         const std::string& reason) {
  throw GraphFileError(file + ": " + place + ": " + reason);
}

// Keeps references to the file and folder strings, so both must outlive it; parse_graph() uses it
// within a single expression.
class Reader {
 public:
  Reader(const std::string& file, const std::string& folder) : file_(file), folder_(folder) {}

  GraphPlan read(const json& root) {
    if (!root.is_object()) refuse(file_, "the file", "is not a JSON object");
    only_keys(root, "", {"plugins", "blocks", "connections", "datatypes"});
    GraphPlan plan;
    plan.file = file_;
    read_plugins(member(root, "", "plugins"), plan);
    read_blocks(member(root, "", "blocks"), plan);
    if (const auto found = root.find("connections"); found != root.end()) {
      read_connections(*found, plan);
    }
    if (const auto found = root.find("datatypes"); found != root.end()) {
      try {
        plan.datatypes = read_declared_datatypes(*found, &PayloadTable::well_known);
      } catch (const DeclarationError& e) {
        refuse(file_, e.place(), e.what());
      }
    }
    return plan;
  }

 private:
  // At the top level `place` is empty and no dot is put in front, giving "plugins" there but
  // "blocks[0].name" further down.
  static std::string joined(const std::string& place, const std::string& key) {
    return place.empty() ? key : place + "." + key;
  }

  // The reference leads into `object`, so it is good only as long as the parsed document is.
  const json& member(const json& object, const std::string& place, const char* key) {
    const auto found = object.find(key);
    if (found == object.end()) refuse(file_, joined(place, key), "is missing");
    return *found;
  }

  // Optional keys make this necessary: a misspelt "connections" would otherwise be ignored and the
  // graph would load without its links.
  void only_keys(const json& object, const std::string& place,
                 std::initializer_list<const char*> known) {
    for (const auto& item : object.items()) {
      bool is_known = false;
      for (const char* key : known) is_known = is_known || item.key() == key;
      if (!is_known) refuse(file_, joined(place, item.key()), "is not a known key");
    }
  }

  std::string text(const json& value, const std::string& place) {
    if (!value.is_string() || value.get_ref<const std::string&>().empty()) {
      refuse(file_, place, "needs a text that is not empty");
    }
    return value.get<std::string>();
  }

  const json& list(const json& value, const std::string& place) {
    if (!value.is_array()) refuse(file_, place, "needs a list");
    return value;
  }

  void read_plugins(const json& plugins, GraphPlan& plan) {
    std::size_t index = 0;
    for (const json& entry : list(plugins, "plugins")) {
      const std::string path = text(entry, "plugins[" + std::to_string(index++) + "]");
      // front() is defined because text() has refused an empty path. With the folder "graphs",
      // "lib/a.so" becomes "graphs/lib/a.so", while "/opt/a.so" stays as it is.
      plan.plugins.push_back(path.front() == '/' ? path : folder_ + "/" + path);
    }
    if (plan.plugins.empty()) refuse(file_, "plugins", "names no block library");
  }

  void read_blocks(const json& blocks, GraphPlan& plan) {
    std::set<std::string> names;
    std::size_t index = 0;
    for (const json& entry : list(blocks, "blocks")) {
      const std::string place = "blocks[" + std::to_string(index++) + "]";
      if (!entry.is_object()) refuse(file_, place, "is not a JSON object");
      only_keys(entry, place, {"name", "type", "config"});
      BlockPlan block;
      block.name = text(member(entry, place, "name"), place + ".name");
      if (const auto problem = block_name_problem(block.name)) {
        refuse(file_, place + ".name", *problem);
      }
      // Connections refer to blocks by name, so a second block of the same name would make them
      // ambiguous.
      if (!names.insert(block.name).second) {
        refuse(file_, place + ".name", "\"" + block.name + "\" is the name of an earlier block");
      }
      block.type = text(member(entry, place, "type"), place + ".type");
      if (const auto config = entry.find("config"); config != entry.end()) {
        block.config = read_config(*config, place + ".config");
      }
      plan.blocks.push_back(std::move(block));
    }
    if (plan.blocks.empty()) refuse(file_, "blocks", "names no block");
  }

  // Every value ends up as text, so true becomes "true" and 5 becomes "5". Fractions, null, lists
  // and nested objects are refused, but an empty text is allowed here, unlike in text().
  std::vector<std::pair<std::string, std::string>> read_config(const json& config,
                                                               const std::string& place) {
    if (!config.is_object()) refuse(file_, place, "is not a JSON object");
    std::vector<std::pair<std::string, std::string>> values;
    for (const auto& item : config.items()) {
      const json& value = item.value();
      const std::string value_place = place + "." + item.key();
      if (value.is_boolean()) {
        values.emplace_back(item.key(), value.get<bool>() ? "true" : "false");
      } else if (value.is_string()) {
        values.emplace_back(item.key(), value.get<std::string>());
      } else if (value.is_number_integer() && fits_32_bits(value)) {
        values.emplace_back(item.key(), value.dump());
      } else {
        refuse(file_, value_place, "needs an integer within 32 bits, a boolean or a text");
      }
    }
    return values;
  }

  static bool fits_32_bits(const json& value) {
    // Unsigned values are compared as unsigned. Read as signed, 18446744073709551615 would turn
    // into -1 and pass; here it is refused, as is 2147483648, one above the maximum.
    if (value.is_number_unsigned()) {
      return value.get<std::uint64_t>() <=
             static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
    }
    const std::int64_t number = value.get<std::int64_t>();
    return number >= std::numeric_limits<std::int32_t>::min() &&
           number <= std::numeric_limits<std::int32_t>::max();
  }

  // "BLOCK.PORT", split at the first ".": block names hold none.
  std::pair<std::string, std::string> end_of(const json& value, const std::string& place) {
    const std::string given = text(value, place);
    const std::size_t dot = given.find('.');
    // Both halves must be there: "a", ".x" and "a." are refused. Later dots belong to the port, so
    // "a.b.c" means port "b.c" of block "a".
    if (dot == std::string::npos || dot == 0 || dot + 1 == given.size()) {
      refuse(file_, place, "needs BLOCK.PORT, not \"" + given + "\"");
    }
    return {given.substr(0, dot), given.substr(dot + 1)};
  }

  void read_connections(const json& connections, GraphPlan& plan) {
    std::size_t index = 0;
    for (const json& entry : list(connections, "connections")) {
      const std::string place = "connections[" + std::to_string(index++) + "]";
      if (!entry.is_object()) refuse(file_, place, "is not a JSON object");
      only_keys(entry, place, {"from", "to"});
      ConnectionPlan connection;
      std::tie(connection.from_block, connection.from_port) =
          end_of(member(entry, place, "from"), place + ".from");
      std::tie(connection.to_block, connection.to_port) =
          end_of(member(entry, place, "to"), place + ".to");
      plan.connections.push_back(std::move(connection));
    }
  }

  const std::string& file_;
  const std::string& folder_;
};

}  // namespace

// The scan runs to the end on purpose of its result: if a key occurs more than once, the last
// entry wins.
std::optional<std::string> BlockPlan::setting(const std::string& key) const {
  std::optional<std::string> found;
  for (const auto& entry : config) {
    if (entry.first == key) found = entry.second;
  }
  return found;
}

// A plan without a file gives an empty prefix, leaving the place out as well.
std::string GraphPlan::at(const std::string& place) const {
  return file.empty() ? std::string() : file + ": " + place + ": ";
}

// The first block in the plan's order that has the key decides; later blocks are not looked at.
std::optional<std::string> GraphPlan::first_setting(const std::string& key) const {
  for (const BlockPlan& block : blocks) {
    if (auto value = block.setting(key)) return value;
  }
  return std::nullopt;
}

GraphPlan parse_graph(const std::string& text, const std::string& file,
                      const std::string& folder) {
  json root;
  try {
    root = strict_json::parse_document(text);
  } catch (const strict_json::DocumentError& e) {
    throw GraphFileError(file + ": " + e.message());
  }
  return Reader(file, folder).read(root);
}

GraphPlan read_graph_file(const std::string& path) {
  std::string text;
  try {
    text = strict_json::read_text_file(path, kMaxGraphFileBytes);
  } catch (const strict_json::TextFileError& e) {
    throw GraphFileError(path + ": " + e.what());
  }
  const std::size_t slash = path.rfind('/');
  // The folder for relative plug-in paths: "graph.json" gives ".", "a/b/graph.json" gives "a/b",
  // and "/graph.json" gives "/", since cutting at slash 0 would leave nothing.
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
  return parse_graph(text, path, folder);
}

}  // namespace pelorin_run

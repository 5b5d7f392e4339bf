/*
 * Builds one line of JSON for each block, joining what the graph's plan says with what the made
 * block itself holds. describe_blocks pairs blocks with plans by index, describe_block writes the
 * name, type and configuration, and append_port adds each port. The block must already exist,
 * since its configuration and ports are read from it.
 */
#include "block_description.h"

#include <memory>
#include <string>
#include <vector>

#include "graph_plan.h"
#include "host_graph.h"
#include "json_format.h"
#include "pelorin/host.h"

namespace pelorin_run {
namespace {

void append_port(std::string& line, const Pelorin::Port& port) {
  // This stays, with an empty datatype, when the port matches neither cast below.
  const char* direction = "event";
  std::string datatype;
  if (const auto* out = dynamic_cast<const Pelorin::OutPortInternal*>(&port)) {
    direction = "out";
    datatype = Pelorin::datatype_path(*out);
  } else if (dynamic_cast<const Pelorin::InPortProvider*>(&port) != nullptr) {
    direction = "in";
    if (const auto* typed = dynamic_cast<const Pelorin::InPortInternal*>(&port)) {
      datatype = Pelorin::datatype_path(*typed);
    }
  }
  line += "{\"name\":";
  append_json_string(line, Pelorin::port_name(port));
  line += ",\"direction\":\"";
  line += direction;
  line += "\",\"datatype\":";
  append_json_string(line, datatype);
  line += '}';
}

}  // namespace

std::string describe_block(const GraphBlock& block, const BlockPlan& plan) {
  std::string line = "{\"block\":";
  append_json_string(line, block.name);
  line += ",\"type\":";
  append_json_string(line, block.type);
  line += ",\"config\":{";
  std::vector<std::string> keys;
  for (const auto& entry : plan.config) {
    // The plan may list a key more than once; later entries are skipped, so the JSON object has no
    // duplicate keys.
    bool seen = false;
    for (const std::string& key : keys) seen = seen || key == entry.first;
    if (seen) continue;
    keys.push_back(entry.first);
    // The key has just been added, so a size of 1 means the first entry, which takes no comma.
    if (keys.size() > 1) line += ',';
    append_json_string(line, entry.first);
    line += ':';
    // The block's own copy of its configuration: the text it reads.
    const auto& values = Pelorin::values(Pelorin::configuration(*block.block));
    // A key the block does not hold falls back to the plan's setting, then to an empty string.
    const auto value = values.find(entry.first);
    append_json_string(line, value != values.end() ? value->second
                                                   : plan.setting(entry.first).value_or(""));
  }
  line += "},\"ports\":[";
  bool first = true;
  for (const std::unique_ptr<Pelorin::Port>& port : Pelorin::ports_in_order(*block.block)) {
    if (!first) line += ',';
    first = false;
    append_port(line, *port);
  }
  line += "]}\n";
  return line;
}

std::string describe_blocks(const std::vector<GraphBlock>& blocks, const GraphPlan& plan) {
  std::string lines;
  // Stops at the shorter list, so neither index runs past its end.
  for (std::size_t i = 0; i < blocks.size() && i < plan.blocks.size(); ++i) {
    lines += describe_block(blocks[i], plan.blocks[i]);
  }
  return lines;
}

}  // namespace pelorin_run

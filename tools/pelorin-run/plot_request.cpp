/*
 * Turns the text of a --plot option into a PlotRequest, or throws a PlotError that quotes the
 * option and names the first thing wrong. The text is cut at its dots, then block, out-port,
 * datatype and field are looked up in that order, each within what the one before found. The
 * request leaves with plot index 0, which does not yet refer to a plot in the picture.
 */
#include "plot_request.h"

#include <algorithm>
#include <string>

#include "host_graph.h"
#include "payload_table.h"
#include "pelorin/host.h"

namespace pelorin_run {
namespace {

std::string listed(const std::vector<std::string>& names) {
  std::string list;
  for (const std::string& name : names) list += (list.empty() ? "" : ", ") + name;
  return list.empty() ? "none" : list;
}

}  // namespace

PlotRequest resolve_plot(const std::string& given, const std::vector<GraphBlock>& blocks,
                         const PayloadTable& table) {
  const std::string at = "--plot " + given + ": ";
  const std::size_t first = given.find('.');
  const std::size_t last = given.rfind('.');
  // Refuses a missing dot and empty parts: "a.b" has first == last, "a..c" has last == first + 1.
  // Further dots fall to the port, so "a.b.c.d" gives block "a", port "b.c" and field "d".
  if (first == std::string::npos || first == 0 || last == first || last + 1 == given.size() ||
      last == first + 1) {
    throw PlotError(at + "needs BLOCK.PORT.FIELD");
  }
  PlotRequest request{given.substr(0, first), given.substr(first + 1, last - first - 1),
                      given.substr(last + 1), 0};
  const auto block = std::find_if(blocks.begin(), blocks.end(), [&](const GraphBlock& entry) {
    return entry.name == request.block;
  });
  if (block == blocks.end()) throw PlotError(at + "no block \"" + request.block + "\"");
  for (const Pelorin::OutPortInternal* port : Pelorin::out_ports(*block->block)) {
    if (Pelorin::port_name(*port) != request.port) continue;
    const std::string& path = Pelorin::datatype_path(*port);
    const PayloadFormat* format = table.find(path);
    if (format == nullptr) {
      throw PlotError(at + "the datatype of \"" + request.block + "." + request.port + "\", " +
                      path + ", is neither well-known nor declared in the graph file's "
                      "\"datatypes\"");
    }
    // A format that does not override plot_fields() returns an empty list, so each field is
    // refused here and the message ends in "none".
    const std::vector<std::string> fields = format->plot_fields();
    if (std::find(fields.begin(), fields.end(), request.field) == fields.end()) {
      throw PlotError(at + "\"" + request.block + "." + request.port +
                      "\" has no numeric field \"" + request.field +
                      "\" to plot; its numeric fields: " + listed(fields));
    }
    return request;
  }
  throw PlotError(at + "block \"" + request.block + "\" has no out-port \"" + request.port +
                  "\"");
}

}  // namespace pelorin_run

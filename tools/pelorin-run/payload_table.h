// How pelorin-run reads the payload of a port, by its datatype path: the
// well-known datatypes (the plug-in's speeds and boxes, texts, the exposure
// limit of the example downstream block) and those a graph file declares.
// One table, so the host never needs to know which block publishes what.
#ifndef PELORIN_RUN_PAYLOAD_TABLE_H
#define PELORIN_RUN_PAYLOAD_TABLE_H

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "declared_payload.h"
#include "picture_data.h"

namespace pelorin_run {

struct GraphBlock;

// What the picture takes from a payload.
enum class PictureRole { none, speeds, boxes };

// What a processing call's earlier lines tell a later one: the boxes line
// carries the timestamp of the speeds published in the same call.
struct CallState {
  std::optional<std::uint64_t> speeds_timestamp;
};

class PayloadFormat {
 public:
  virtual ~PayloadFormat() = default;
  // Appends the payload's fields to an output line, each ",\"KEY\":VALUE".
  virtual void append(std::string& line, const void* payload, CallState& call) const = 0;
  // The numeric scalar fields --plot can draw.
  virtual std::vector<std::string> plot_fields() const { return {}; }
  // The value of one of plot_fields().
  virtual double plot_value(const void* /*payload*/, const std::string& /*field*/) const {
    return 0;
  }
  // The speeds and the boxes are also the pair that a text switching the
  // outputs off clears, and whose lines are marked so.
  virtual PictureRole picture_role() const { return PictureRole::none; }
  // Gives the picture what it shows of the payload (for the roles above).
  virtual void show(PictureData& /*picture*/, double /*seconds*/, const void* /*payload*/) const {}
};

class PayloadTable {
 public:
  // The well-known entries and one for each declared datatype.
  explicit PayloadTable(const DeclaredDatatypes& declared = {});
  ~PayloadTable();
  PayloadTable(const PayloadTable&) = delete;
  PayloadTable& operator=(const PayloadTable&) = delete;

  // Null for a datatype neither well-known nor declared.
  const PayloadFormat* find(const std::string& path) const;

  // Whether pelorin-run knows the layout of `path` without a declaration.
  static bool well_known(const std::string& path);

 private:
  std::map<std::string, std::unique_ptr<PayloadFormat>> formats_;
};

// One note for each out-port of `blocks` whose datatype `table` does not
// know: its lines carry no values, and the note says how to declare it.
std::vector<std::string> undeclared_port_notes(const std::vector<GraphBlock>& blocks,
                                               const PayloadTable& table);

}  // namespace pelorin_run

#endif  // PELORIN_RUN_PAYLOAD_TABLE_H

/*
 * Maps a datatype path to the format that can read its payload: write it as JSON members, offer
 * numeric fields for plots and, for speeds and boxes, feed the picture. Well-known paths have
 * built-in formats, while those declared in the graph file are read through their computed layout.
 * The payload arrives as an untyped pointer, so the path it was looked up by is all that ties it
 * to the right struct. Formats used within one call share a CallState, through which the boxes get
 * the timestamp of the speeds.
 */
#include "payload_table.h"

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "host_graph.h"
#include "json_format.h"
// The well-known payloads are read by their declarations and pinned
// layouts, as a downstream block reads them.
#include "vesk/payload_layout.h"
#include "vesk/payloads.h"
#include "pelorin/host.h"

namespace pelorin_run {
namespace {

// "/prefix/well-known.fut/exposure_limit", as the example downstream block
// publishes it:
// a struct { float fastest_px_s; uint32_t exposure_us; uint64_t timestamp; },
// written timestamp first.
constexpr char kExposureLimitDatatype[] = "/prefix/well-known.fut/exposure_limit";

// Each append starts with a comma, so the caller's line must already hold an open JSON object with
// at least one member.
class SpeedsFormat final : public PayloadFormat {
 public:
  void append(std::string& line, const void* payload, CallState& call) const override {
    const auto& value = *static_cast<const pixel_vel*>(payload);
    line += ",\"timestamp\":";
    line += std::to_string(value.timestamp);
    line += ",\"values\":[";
    append_json_floats(line, value.values.data(), value.values.size());
    line += ']';
    // Left for BoxesFormat::append, which finds it only if the speeds are appended first and with
    // the same CallState.
    call.speeds_timestamp = value.timestamp;
  }
  std::vector<std::string> plot_fields() const override { return {"timestamp"}; }
  // The field name can be ignored because plot_fields offers a single one. A double holds whole
  // numbers exactly up to 2^53, so a larger timestamp may be rounded in a plot, while the JSON
  // line keeps every digit.
  double plot_value(const void* payload, const std::string&) const override {
    return static_cast<double>(static_cast<const pixel_vel*>(payload)->timestamp);
  }
  PictureRole picture_role() const override { return PictureRole::speeds; }
  void show(PictureData& picture, double seconds, const void* payload) const override {
    picture.add_speeds(seconds, static_cast<const pixel_vel*>(payload)->values);
  }
};

class BoxesFormat final : public PayloadFormat {
 public:
  void append(std::string& line, const void* payload, CallState& call) const override {
    const auto& value = *static_cast<const bounding_box*>(payload);
    // The boxes carry no timestamp of their own: that of the speeds
    // published in the same call, none for the construction's.
    if (call.speeds_timestamp) {
      line += ",\"timestamp\":";
      line += std::to_string(*call.speeds_timestamp);
    }
    // The count is written as published even when there is no storage behind it: a count of 3 with
    // a null pointer gives "count":3 and an empty "boxes" list.
    line += ",\"count\":";
    line += std::to_string(value.count);
    line += ",\"boxes\":[";
    // A count without storage is the publisher's fault; there is nothing to
    // follow then.
    if (value.boxes != nullptr) append_json_float_rows(line, value.boxes, value.count);
    line += ']';
  }
  std::vector<std::string> plot_fields() const override { return {"count"}; }
  double plot_value(const void* payload, const std::string&) const override {
    return static_cast<const bounding_box*>(payload)->count;
  }
  PictureRole picture_role() const override { return PictureRole::boxes; }
  void show(PictureData& picture, double, const void* payload) const override {
    const auto& value = *static_cast<const bounding_box*>(payload);
    // The rows are copied into a vector of their own, so what the picture is handed does not point
    // into the payload. A null pointer or a count of 0 still reaches set_boxes, as an empty list.
    std::vector<std::array<float, 4>> boxes;
    if (value.boxes != nullptr) boxes.assign(value.boxes, value.boxes + value.count);
    picture.set_boxes(std::move(boxes));
  }
};

// Overrides nothing but append, so plots and picture get whatever PayloadFormat provides by
// default. The string is built from pointer and size: it needs no terminating NUL, and a NUL
// inside the text does not cut it short.
class TextFormat final : public PayloadFormat {
 public:
  void append(std::string& line, const void* payload, CallState&) const override {
    const auto& value = *static_cast<const string_type*>(payload);
    line += ",\"text\":";
    // A size without storage is the publisher's fault: no text to follow.
    append_json_string(line, value.data != nullptr ? std::string(value.data, value.size)
                                                   : std::string());
  }
};

// Knows the payload only through its layout, of which it keeps its own copy, so the declarations
// it was made from need not outlive it.
class DeclaredFormat final : public PayloadFormat {
 public:
  explicit DeclaredFormat(DeclaredLayout layout) : layout_(std::move(layout)) {}
  void append(std::string& line, const void* payload, CallState&) const override {
    append_declared_fields(line, layout_, payload);
  }
  // Lists only the fields that plottable accepts, in the order of the layout, which is also the
  // order in which they are declared.
  std::vector<std::string> plot_fields() const override {
    std::vector<std::string> names;
    for (const DeclaredField& field : layout_.fields) {
      if (plottable(field)) names.push_back(field.name);
    }
    return names;
  }
  double plot_value(const void* payload, const std::string& field) const override {
    const DeclaredField* found = layout_.field(field);
    // A name the layout lacks yields 0 and not an error, so a wrong name has to be caught before
    // this call, for example against plot_fields.
    return found != nullptr ? declared_value(*found, payload) : 0;
  }

 private:
  DeclaredLayout layout_;
};

// The exposure limit's fields in the struct's order, then listed in the
// order its line gives them; each keeps its offset.
DeclaredLayout exposure_limit_layout() {
  // The fields must be listed in the struct's own order, since their offsets follow from it: 0 for
  // the float, 4 for the uint32 and 8 for the uint64.
  DeclaredLayout in_struct = lay_out({{"fastest_px_s", FieldType::float32},
                                      {"exposure_us", FieldType::uint32},
                                      {"timestamp", FieldType::uint64}});
  DeclaredLayout written = in_struct;
  // Only the sequence changes: the offsets now run 8, 0, 4, and the timestamp is still read from
  // byte 8. Calling lay_out with the fields in this order would place them wrongly.
  written.fields = {in_struct.fields[2], in_struct.fields[0], in_struct.fields[1]};
  return written;
}

}  // namespace

// The built-in formats go in first, and emplace leaves an existing key alone, so a declaration for
// a well-known path does not replace its format.
PayloadTable::PayloadTable(const DeclaredDatatypes& declared) {
  formats_.emplace(vesk::kPixelVelDatatype, std::make_unique<SpeedsFormat>());
  formats_.emplace(vesk::kBoundingBoxDatatype, std::make_unique<BoxesFormat>());
  formats_.emplace(vesk::kExposureDatatype, std::make_unique<TextFormat>());
  formats_.emplace(kExposureLimitDatatype,
                   std::make_unique<DeclaredFormat>(exposure_limit_layout()));
  for (const auto& [path, layout] : declared) {
    formats_.emplace(path, std::make_unique<DeclaredFormat>(layout));
  }
}

PayloadTable::~PayloadTable() = default;

// The table keeps ownership, so the pointer is good only while the table lives. Null means an
// unknown datatype, which callers have to expect.
const PayloadFormat* PayloadTable::find(const std::string& path) const {
  const auto found = formats_.find(path);
  return found == formats_.end() ? nullptr : found->second.get();
}

// Builds and discards a whole table on each call. In return, a format added to the constructor is
// recognised here with no second list to keep in step.
bool PayloadTable::well_known(const std::string& path) {
  // The table without declarations holds exactly the well-known paths.
  return PayloadTable().find(path) != nullptr;
}

// Gives one note for each port, so two ports publishing the same unknown path give two. Order
// follows the blocks and then their ports.
std::vector<std::string> undeclared_port_notes(const std::vector<GraphBlock>& blocks,
                                               const PayloadTable& table) {
  std::vector<std::string> notes;
  for (const GraphBlock& entry : blocks) {
    for (const Pelorin::OutPortInternal* port : Pelorin::out_ports(*entry.block)) {
      const std::string& path = Pelorin::datatype_path(*port);
      if (table.find(path) != nullptr) continue;
      // The path appears twice in the note: plain in the sentence, and as an escaped JSON string
      // in the sample declaration, so that a quote or backslash in it still leaves a valid key to
      // copy.
      std::string quoted_path;
      append_json_string(quoted_path, path);
      notes.push_back("block \"" + entry.name + "\" port \"" + Pelorin::port_name(*port) +
                      "\" publishes " + path +
                      ", a datatype pelorin-run does not know: its lines name the datatype "
                      "and carry no values; declare its layout in the graph file's "
                      "\"datatypes\" key, as {\"datatypes\":{" + quoted_path +
                      ":[{\"name\":\"FIELD\",\"type\":\"uint32\"},...]}}");
    }
  }
  return notes;
}

}  // namespace pelorin_run

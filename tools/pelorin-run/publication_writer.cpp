#include "publication_writer.h"

#include <array>
#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "exposure_limit_payload.h"
#include "json_format.h"
// The host reads the block's payloads by layout, as a downstream block does.
#include "vesk/payload_layout.h"
#include "vesk/payloads.h"
#include "pelorin/host.h"
#include "write_all.h"

namespace pelorin_run {
namespace {

void append_pixel_vel(std::string& line, const pixel_vel& value) {
  line += ",\"timestamp\":";
  line += std::to_string(value.timestamp);
  line += ",\"values\":[";
  append_json_floats(line, value.values.data(), value.values.size());
  line += ']';
}

void append_bounding_box(std::string& line, const bounding_box& value,
                         const std::optional<std::uint64_t>& timestamp) {
  if (timestamp) {
    line += ",\"timestamp\":";
    line += std::to_string(*timestamp);
  }
  line += ",\"count\":";
  line += std::to_string(value.count);
  line += ",\"boxes\":[";
  // A count without storage is the publisher's fault; there is nothing to
  // follow then.
  if (value.boxes != nullptr) append_json_float_rows(line, value.boxes, value.count);
  line += ']';
}

void append_exposure_limit(std::string& line, const exposure_limit& value) {
  line += ",\"timestamp\":";
  line += std::to_string(value.timestamp);
  line += ",\"fastest_px_s\":";
  append_json_float(line, value.fastest_px_s);
  line += ",\"exposure_us\":";
  line += std::to_string(value.exposure_us);
}

}  // namespace

PublicationWriter::PublicationWriter(int fd, PictureData* picture)
    : fd_(fd), picture_(picture) {}

bool PublicationWriter::pictured(std::optional<std::string>& source,
                                 const std::string& name) const {
  if (picture_ == nullptr) return false;
  if (!source) source = name;
  return *source == name;
}

double PublicationWriter::picture_seconds() {
  const auto now = std::chrono::steady_clock::now();
  if (!first_sample_) first_sample_ = now;
  return std::chrono::duration<double>(now - *first_sample_).count();
}

std::string PublicationWriter::line_for(const std::string& name,
                                        const Pelorin::OutPortInternal& port, bool cleared,
                                        std::optional<std::uint64_t>& speeds_timestamp) {
  std::string line = "{\"block\":";
  append_json_string(line, name);
  line += ",\"port\":";
  append_json_string(line, Pelorin::port_name(port));
  const std::string& path = Pelorin::datatype_path(port);
  const bool pair = path == vesk::kPixelVelDatatype || path == vesk::kBoundingBoxDatatype;
  if (cleared && pair) line += ",\"cleared\":true";
  if (port.value_ptr == nullptr) {
    // Marked updated without a value: the port is named, nothing is read.
  } else if (path == vesk::kPixelVelDatatype) {
    const auto& value = *static_cast<const pixel_vel*>(port.value_ptr);
    append_pixel_vel(line, value);
    speeds_timestamp = value.timestamp;
    ++speed_publications_;
    if (pictured(speeds_source_, name)) picture_->add_speeds(picture_seconds(), value.values);
  } else if (path == vesk::kBoundingBoxDatatype) {
    const auto& value = *static_cast<const bounding_box*>(port.value_ptr);
    append_bounding_box(line, value, speeds_timestamp);
    if (pictured(speeds_source_, name)) {
      std::vector<std::array<float, 4>> boxes;
      if (value.boxes != nullptr) boxes.assign(value.boxes, value.boxes + value.count);
      picture_->set_boxes(std::move(boxes));
    }
  } else if (path == exposure_limit_block::kExposureLimitDatatype) {
    const auto& value = *static_cast<const exposure_limit*>(port.value_ptr);
    append_exposure_limit(line, value);
    if (pictured(limit_source_, name)) picture_->add_limit(picture_seconds(), value.exposure_us);
  } else {
    line += ",\"datatype\":";
    append_json_string(line, path);
  }
  line += "}\n";
  return line;
}

// Straight to the descriptor, a line at a time: each line is out as soon as
// it is made, and after a failure no buffer is left for exit to write.
WriteResult PublicationWriter::write_line(const std::string& line) {
  error_ = write_all(fd_, line.data(), line.size());
  if (error_ == 0) return WriteResult::written;
  if (error_ == ECANCELED) return WriteResult::stopped;
  return error_ == EPIPE ? WriteResult::reader_gone : WriteResult::failed;
}

WriteResult PublicationWriter::write_updated(const std::string& name,
                                             const Pelorin::Block& block, bool cleared) {
  std::optional<std::uint64_t> speeds_timestamp;
  for (Pelorin::OutPortInternal* port : Pelorin::out_ports(block)) {
    if (!port->updated) continue;
    port->updated = false;
    const std::string line = line_for(name, *port, cleared, speeds_timestamp);
    if (!ended_) {
      const WriteResult result = write_line(line);
      if (result != WriteResult::written) ended_ = result;
    }
  }
  return ended_.value_or(WriteResult::written);
}

}  // namespace pelorin_run

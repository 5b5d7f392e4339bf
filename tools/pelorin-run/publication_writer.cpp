#include "publication_writer.h"

#include <array>
#include <cerrno>
#include <string>
#include <vector>

#include "json_format.h"
// The host reads the block's payloads by layout, as a downstream block does.
#include "payload_layout.h"
#include "payloads.h"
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

void append_bounding_box(std::string& line, const bounding_box& value) {
  line += ",\"count\":";
  line += std::to_string(value.count);
  line += ",\"boxes\":[";
  // A count without storage is the publisher's fault; there is nothing to
  // follow then.
  if (value.boxes != nullptr) append_json_float_rows(line, value.boxes, value.count);
  line += ']';
}

}  // namespace

PublicationWriter::PublicationWriter(int fd, PictureData* picture)
    : fd_(fd), picture_(picture) {}

std::string PublicationWriter::line_for(const Pelorin::OutPortInternal& port) {
  std::string line = "{\"port\":";
  append_json_string(line, port.name());
  const std::string& path = port.datatype().path();
  if (port.value_ptr == nullptr) {
    // Marked updated without a value: the port is named, nothing is read.
  } else if (path == vesk::kPixelVelDatatype) {
    const auto& value = *static_cast<const pixel_vel*>(port.value_ptr);
    append_pixel_vel(line, value);
    ++speed_publications_;
    const auto now = std::chrono::steady_clock::now();
    if (!first_speeds_) first_speeds_ = now;
    if (picture_ != nullptr) {
      picture_->add_speeds(std::chrono::duration<double>(now - *first_speeds_).count(),
                           value.values);
    }
  } else if (path == vesk::kBoundingBoxDatatype) {
    const auto& value = *static_cast<const bounding_box*>(port.value_ptr);
    append_bounding_box(line, value);
    if (picture_ != nullptr) {
      std::vector<std::array<float, 4>> boxes;
      if (value.boxes != nullptr) boxes.assign(value.boxes, value.boxes + value.count);
      picture_->set_boxes(std::move(boxes));
    }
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
  return error_ == EPIPE ? WriteResult::reader_gone : WriteResult::failed;
}

WriteResult PublicationWriter::write_updated(const Pelorin::Block& block) {
  for (Pelorin::OutPortInternal* port : block.out_ports()) {
    if (!port->updated) continue;
    port->updated = false;
    const std::string line = line_for(*port);
    if (!ended_) {
      const WriteResult result = write_line(line);
      if (result != WriteResult::written) ended_ = result;
    }
  }
  return ended_.value_or(WriteResult::written);
}

}  // namespace pelorin_run

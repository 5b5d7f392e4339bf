/*
 * Turns a block's updated out-ports into JSON lines and feeds the same payloads to the picture and
 * its plots. write_updated goes over the ports twice, first to learn whether the call published
 * both speeds and boxes, then to build and write each line. Building a line also counts speeds and
 * adds samples, so both go on after output has ended. The first result other than written is kept
 * in ended_ and returned from then on.
 */
#include "publication_writer.h"

#include <array>
#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "json_format.h"
#include "pelorin/host.h"
#include "write_all.h"

namespace pelorin_run {

PublicationWriter::PublicationWriter(int fd, PictureData* picture, const PayloadTable& table,
                                     std::vector<PlotRequest> plots)
    : fd_(fd), picture_(picture), table_(table), plots_(std::move(plots)) {}

bool PublicationWriter::pictured(const std::string& name) {
  if (picture_ == nullptr) return false;
  if (!speeds_source_) speeds_source_ = name;
  return *speeds_source_ == name;
}

double PublicationWriter::picture_seconds() {
  const auto now = std::chrono::steady_clock::now();
  // Speeds, boxes and plots share this start, whichever comes first: a plot value at the start
  // gets 0, and speeds 2.5 s later get 2.5.
  if (!first_sample_) first_sample_ = now;
  return std::chrono::duration<double>(now - *first_sample_).count();
}

void PublicationWriter::plot(const std::string& name, const Pelorin::OutPortInternal& port,
                             const PayloadFormat& format) {
  if (picture_ == nullptr) return;
  for (const PlotRequest& request : plots_) {
    // The loop goes on after a match, since several requests may name fields of one port.
    if (request.block != name || request.port != Pelorin::port_name(port)) continue;
    picture_->add_plot_value(request.plot, picture_seconds(),
                             format.plot_value(port.value_ptr, request.field));
  }
}

std::string PublicationWriter::line_for(const std::string& name,
                                        const Pelorin::OutPortInternal& port, bool cleared,
                                        CallState& call) {
  std::string line = "{\"block\":";
  append_json_string(line, name);
  line += ",\"port\":";
  append_json_string(line, Pelorin::port_name(port));
  const std::string& path = Pelorin::datatype_path(port);
  const PayloadFormat* format = table_.find(path);
  // Decided before the value is looked at, so a port updated with a null value still carries the
  // mark.
  if (cleared && format != nullptr && format->picture_role() != PictureRole::none) {
    line += ",\"cleared\":true";
  }
  if (port.value_ptr == nullptr) {
    // Marked updated without a value: the port is named, nothing is read.
  } else if (format != nullptr) {
    format->append(line, port.value_ptr, call);
    const PictureRole role = format->picture_role();
    // Counted for each block, with or without a picture, but not when the value is null.
    if (role == PictureRole::speeds) ++speed_publications_;
    // The role is tested first because pictured() claims the picture for the first name it is
    // given; a block publishing some other datatype must not take it.
    if (role != PictureRole::none && pictured(name)) {
      format->show(*picture_, picture_seconds(), port.value_ptr);
    }
    plot(name, port, *format);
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
  // The mark is the pair's: a call that published both speeds and boxes.
  bool speeds = false;
  bool boxes = false;
  // A pass of its own, because the first line of the pair must already know that the second is
  // coming, and the loop below clears the flags this one reads. With cleared set and only speeds
  // updated, no line is marked.
  for (const Pelorin::OutPortInternal* port : Pelorin::out_ports(block)) {
    if (!cleared || !port->updated) continue;
    const PayloadFormat* format = table_.find(Pelorin::datatype_path(*port));
    const PictureRole role = format != nullptr ? format->picture_role() : PictureRole::none;
    speeds = speeds || role == PictureRole::speeds;
    boxes = boxes || role == PictureRole::boxes;
  }
  const bool pair_cleared = speeds && boxes;
  // One for the whole call, so that what the speeds line stores reaches a boxes line after it and
  // does not leak into the next call.
  CallState call;
  for (Pelorin::OutPortInternal* port : Pelorin::out_ports(block)) {
    if (!port->updated) continue;
    // Cleared whether or not the line gets out, so the next call does not publish the same update
    // again.
    port->updated = false;
    const std::string line = line_for(name, *port, pair_cleared, call);
    if (!ended_) {
      const WriteResult result = write_line(line);
      if (result != WriteResult::written) ended_ = result;
    }
  }
  return ended_.value_or(WriteResult::written);
}

}  // namespace pelorin_run

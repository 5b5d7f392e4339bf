// Writes each updated out-port of a block as one JSON line, in the order
// the block registered its ports, and clears its `updated` flag.
#ifndef PELORIN_RUN_PUBLICATION_WRITER_H
#define PELORIN_RUN_PUBLICATION_WRITER_H

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "picture_data.h"
#include "pelorin/pelorin.h"

namespace pelorin_run {

enum class WriteResult {
  written,
  // The reader of `fd` has gone (EPIPE): the run ends as if asked to.
  reader_gone,
  // A stop signal came while the write waited for room.
  stopped,
  // Any other failure; error() says why.
  failed,
};

class PublicationWriter {
 public:
  // `picture` keeps what the picture needs; null when none is drawn.
  PublicationWriter(int fd, PictureData* picture);

  // Writes the updated out-ports of the block named `name`, each line naming
  // it. `cleared`: the processing call that published followed the delivery
  // of a text that switches the block's outputs off, and its lines say so.
  // After a result other than `written` nothing more is written.
  WriteResult write_updated(const std::string& name, const Pelorin::Block& block,
                            bool cleared = false);

  // The errno value of the failed write.
  int error() const { return error_; }

  // Publications on "object_pixel_velocities" so far.
  std::uint64_t speed_publications() const { return speed_publications_; }

 private:
  // `speeds_timestamp`: that of the speeds written before in the same call,
  // for the boxes line; set by a speeds line.
  std::string line_for(const std::string& name, const Pelorin::OutPortInternal& port,
                       bool cleared, std::optional<std::uint64_t>& speeds_timestamp);
  // The picture shows the first block that publishes speeds, and the first
  // that publishes exposure limits.
  bool pictured(std::optional<std::string>& source, const std::string& name) const;
  double picture_seconds();
  WriteResult write_line(const std::string& line);

  int fd_;
  PictureData* picture_;
  std::optional<WriteResult> ended_;
  int error_ = 0;
  std::uint64_t speed_publications_ = 0;
  // The picture's time axis starts at its first sample.
  std::optional<std::chrono::steady_clock::time_point> first_sample_;
  std::optional<std::string> speeds_source_;
  std::optional<std::string> limit_source_;
};

}  // namespace pelorin_run

#endif  // PELORIN_RUN_PUBLICATION_WRITER_H

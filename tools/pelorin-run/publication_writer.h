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

  // After a result other than `written` nothing more is written.
  WriteResult write_updated(const Pelorin::Block& block);

  // The errno value of the failed write.
  int error() const { return error_; }

  // Publications on "object_pixel_velocities" so far.
  std::uint64_t speed_publications() const { return speed_publications_; }

 private:
  std::string line_for(const Pelorin::OutPortInternal& port);
  WriteResult write_line(const std::string& line);

  int fd_;
  PictureData* picture_;
  std::optional<WriteResult> ended_;
  int error_ = 0;
  std::uint64_t speed_publications_ = 0;
  std::optional<std::chrono::steady_clock::time_point> first_speeds_;
};

}  // namespace pelorin_run

#endif  // PELORIN_RUN_PUBLICATION_WRITER_H

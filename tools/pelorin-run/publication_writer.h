// Writes each updated out-port of a block as one JSON line, in the order
// the block registered its ports, and clears its `updated` flag.
#ifndef PELORIN_RUN_PUBLICATION_WRITER_H
#define PELORIN_RUN_PUBLICATION_WRITER_H

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "picture_data.h"
#include "pelorin/pelorin.h"

namespace pelorin_run {

class PublicationWriter {
 public:
  PublicationWriter(std::FILE* out, PictureData& picture);

  // False when standard output could not take the lines.
  bool write_updated(const Pelorin::Block& block);

  // Publications on "object_pixel_velocities" so far.
  std::uint64_t speed_publications() const { return speed_publications_; }

 private:
  std::string line_for(const Pelorin::OutPortInternal& port);

  std::FILE* out_;
  PictureData& picture_;
  std::uint64_t speed_publications_ = 0;
  std::optional<std::chrono::steady_clock::time_point> first_speeds_;
};

}  // namespace pelorin_run

#endif  // PELORIN_RUN_PUBLICATION_WRITER_H

// Writes each updated out-port of a block as one JSON line, in the order
// the block registered its ports, and clears its `updated` flag.
#ifndef PELORIN_RUN_PUBLICATION_WRITER_H
#define PELORIN_RUN_PUBLICATION_WRITER_H

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "payload_table.h"
#include "picture_data.h"
#include "pelorin/pelorin.h"
#include "plot_request.h"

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
  // `table` reads the payloads; `plots` are the fields the picture plots.
  PublicationWriter(int fd, PictureData* picture, const PayloadTable& table,
                    std::vector<PlotRequest> plots = {});

  // Writes the updated out-ports of the block named `name`, each line naming
  // it. `cleared`: the processing call that published followed the delivery
  // of a text that switches the block's outputs off; when it published the
  // pair of speeds and boxes, their lines say so.
  // After a result other than `written` nothing more is written.
  WriteResult write_updated(const std::string& name, const Pelorin::Block& block,
                            bool cleared = false);

  // The errno value of the failed write.
  int error() const { return error_; }

  // Publications on "object_pixel_velocities" so far.
  std::uint64_t speed_publications() const { return speed_publications_; }

 private:
  std::string line_for(const std::string& name, const Pelorin::OutPortInternal& port,
                       bool cleared, CallState& call);
  // The picture shows the speeds and boxes of the first block that
  // publishes either.
  bool pictured(const std::string& name);
  void plot(const std::string& name, const Pelorin::OutPortInternal& port,
            const PayloadFormat& format);
  double picture_seconds();
  WriteResult write_line(const std::string& line);

  int fd_;
  PictureData* picture_;
  const PayloadTable& table_;
  std::vector<PlotRequest> plots_;
  std::optional<WriteResult> ended_;
  int error_ = 0;
  std::uint64_t speed_publications_ = 0;
  // The picture's time axis starts at its first sample.
  std::optional<std::chrono::steady_clock::time_point> first_sample_;
  std::optional<std::string> speeds_source_;
};

}  // namespace pelorin_run

#endif  // PELORIN_RUN_PUBLICATION_WRITER_H

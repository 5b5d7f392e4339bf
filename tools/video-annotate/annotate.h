// The annotated video: the run's video read frame by frame with the scenes
// of its recording, each frame drawn on and written.
#ifndef VIDEO_ANNOTATE_ANNOTATE_H
#define VIDEO_ANNOTATE_ANNOTATE_H

#include <cstddef>
#include <stdexcept>

#include "options.h"
#include "run_plan.h"

namespace video_annotate {

// The output cannot be written, or a stop signal came: nothing is left.
class OutputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Written {
  std::size_t frames = 0;
  std::size_t published = 0;  // frames with a publication of their own
  std::size_t held = 0;       // frames that show earlier boxes, or none yet
  std::size_t off = 0;        // frames after a cleared publication
  int width = 0;
  int height = 0;
  double fps = 0;
};

// Throws InputError for a video that cannot be read, that ends before the
// recording, or whose frame times are not the recording's; OutputError. The
// frames decoded are written on: `annotate` off, the video decoded and encoded
// alone (what the cost of the drawing is measured against).
Written annotate_video(const Options& options, const RunPlan& plan, bool annotate = true);

}  // namespace video_annotate

#endif  // VIDEO_ANNOTATE_ANNOTATE_H

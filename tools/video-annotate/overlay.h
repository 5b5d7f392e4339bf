// What is drawn on one frame of the annotated video.
#ifndef VIDEO_ANNOTATE_OVERLAY_H
#define VIDEO_ANNOTATE_OVERLAY_H

#include <cstddef>
#include <cstdint>
#include <optional>

#include <opencv2/core.hpp>

#include "run_plan.h"

namespace video_annotate {

enum class Freshness {
  published,  // the boxes published for this frame's scene
  held,       // none came for it: the last ones published
  off,        // the outputs were switched off
};

struct FrameMarks {
  const Published* boxes = nullptr;  // none yet, or the outputs off
  Freshness freshness = Freshness::held;
  double seconds = 0;  // the scene's time since the recording's first scene
  std::size_t scene = 0;
  std::optional<std::uint32_t> exposure_us;
};

// The colour of output `index` in the SVG picture, as OpenCV's BGR.
cv::Scalar output_colour(std::size_t index);

// The width of the boxes' lines on a frame of `height` rows: 3 px at least,
// more on large frames so that they stay visible.
int line_width(int height);

// Draws on `image` (8-bit BGR) in place.
void draw_marks(cv::Mat& image, const FrameMarks& marks);

}  // namespace video_annotate

#endif  // VIDEO_ANNOTATE_OVERLAY_H

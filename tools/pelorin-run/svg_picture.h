// The picture written by --svg: the frame with the last published boxes,
// and the published speeds over time.
#ifndef PELORIN_RUN_SVG_PICTURE_H
#define PELORIN_RUN_SVG_PICTURE_H

#include <optional>
#include <string>

#include "picture_data.h"

namespace pelorin_run {

struct FrameSize {
  // In pixels; absent when not configured (or not a usable size).
  std::optional<long> width;
  std::optional<long> height;
};

// A box's four values are x, y, width, height in frame coordinates that
// span -1..1 across the frame, y pointing down.
std::string render_svg(const PictureData& data, const FrameSize& frame);

}  // namespace pelorin_run

#endif  // PELORIN_RUN_SVG_PICTURE_H

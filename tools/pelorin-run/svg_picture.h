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
// span -1..1 across the frame, y pointing down. `background_png`, the bytes
// of a PNG image, is embedded and stretched to fill the frame under the
// boxes.
std::string render_svg(const PictureData& data, const FrameSize& frame,
                       const std::optional<std::string>& background_png = std::nullopt);

}  // namespace pelorin_run

#endif  // PELORIN_RUN_SVG_PICTURE_H

// How a VeskBlock's outputs are drawn, the same wherever a run is drawn: in
// pelorin-run's SVG picture and on video-annotate's video. Plain values, so
// that the picture needs no drawing library.
#ifndef PROGRAM_SUPPORT_OUTPUT_DRAWING_H
#define PROGRAM_SUPPORT_OUTPUT_DRAWING_H

#include <array>
#include <cstddef>

namespace program_support {

// The colour of output index i, "#rrggbb": kOutputColours[i %
// kOutputColourCount]; ten colours far enough apart to tell on a photograph.
inline constexpr const char* kOutputColours[] = {"#e6194b", "#3cb44b", "#4363d8", "#f58231",
                                                 "#911eb4", "#42d4f4", "#f032e6", "#9a6324",
                                                 "#808000", "#000075"};
inline constexpr std::size_t kOutputColourCount =
    sizeof kOutputColours / sizeof kOutputColours[0];

// A box in pixels of the frame: its top-left corner and its size, which is
// never negative.
struct PixelBox {
  double left = 0;
  double top = 0;
  double width = 0;
  double height = 0;
};

// A published box, x, y, width, height in frame units (-1..1 across the
// frame, y down), in pixels of a frame of `width` × `height`; a negative
// size turns into the box it spans.
inline PixelBox pixel_box(const std::array<float, 4>& box, double width, double height) {
  PixelBox pixels{(box[0] + 1.0) * width / 2, (box[1] + 1.0) * height / 2, box[2] * width / 2,
                  box[3] * height / 2};
  if (pixels.width < 0) {
    pixels.left += pixels.width;
    pixels.width = -pixels.width;
  }
  if (pixels.height < 0) {
    pixels.top += pixels.height;
    pixels.height = -pixels.height;
  }
  return pixels;
}

}  // namespace program_support

#endif  // PROGRAM_SUPPORT_OUTPUT_DRAWING_H

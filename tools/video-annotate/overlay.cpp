/*
 * Draws the marks of one frame straight into its pixels: boxes with a speed label, a darkened
 * corner of text, and a tag when the boxes are not fresh. draw_marks runs these in that order, so
 * the corner and the tag lie over any box beneath them. Text and line sizes follow the image's row
 * count. Nothing is kept between calls, so a frame's marks depend on its own FrameMarks alone.
 */
#include "overlay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "program_support/output_drawing.h"

namespace video_annotate {

namespace {

constexpr int kFont = cv::FONT_HERSHEY_SIMPLEX;
// Held: yellow, as a warning; off: white.
const cv::Scalar kHeldColour(0, 220, 255);
const cv::Scalar kOffColour(245, 245, 245);
const cv::Scalar kBlack(0, 0, 0);
const cv::Scalar kWhite(255, 255, 255);

// Scale 0.55 at 576 rows, growing in proportion: 1080 rows give about 1.03. Below about 419 rows
// the floor of 0.4 takes over.
double font_scale(int height) { return std::max(0.4, 0.55 * height / 576.0); }
int font_thickness(int height) { return height >= 900 ? 2 : 1; }

std::string formatted(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// Black text on light colours, white on dark ones.
cv::Scalar text_colour(const cv::Scalar& background) {
  // The weights stand in OpenCV's order of blue, green, red. The yellow of a held tag gives 0.587
  // * 220 + 0.299 * 255, about 205, and so gets black text.
  const double luma = 0.114 * background[0] + 0.587 * background[1] + 0.299 * background[2];
  return luma > 140 ? kBlack : kWhite;
}

// `text` on a filled rectangle of `fill` whose top-left corner is `corner`.
void draw_tag(cv::Mat& image, const std::string& text, cv::Point corner, const cv::Scalar& fill) {
  const double scale = font_scale(image.rows);
  const int thickness = font_thickness(image.rows);
  int baseline = 0;
  const cv::Size size = cv::getTextSize(text, kFont, scale, thickness, &baseline);
  const int pad = 3;
  cv::rectangle(image, cv::Rect(corner, cv::Size(size.width + 2 * pad, size.height + baseline + 2 * pad)),
                fill, cv::FILLED);
  cv::putText(image, text, corner + cv::Point(pad, pad + size.height), kFont, scale,
              text_colour(fill), thickness, cv::LINE_AA);
}

void draw_boxes(cv::Mat& image, const Published& published) {
  const int width = line_width(image.rows);
  for (std::size_t i = 0; i < published.boxes.size(); ++i) {
    const auto& box = published.boxes[i];
    // A NaN makes the comparisons with the limit below false and would slip through them, so it is
    // caught here. Skipping leaves i in step, and the later boxes keep their colours and speeds.
    if (!std::all_of(box.begin(), box.end(), [](float v) { return std::isfinite(v); })) continue;
    const auto [left, top, w, h] = program_support::pixel_box(box, image.cols, image.rows);
    // Far outside the frame a box would overflow OpenCV's integers.
    const double limit = 4.0 * std::max(image.cols, image.rows);
    if (std::abs(left) > limit || std::abs(top) > limit || w > limit || h > limit) continue;
    // The line runs along the box's outermost pixels.
    const cv::Point first(static_cast<int>(std::lround(left)), static_cast<int>(std::lround(top)));
    // Both corners are drawn, so the last pixel is one before the edge: left 10 and width 5 cover
    // columns 10 to 14.
    const cv::Point last(static_cast<int>(std::lround(left + w)) - 1,
                         static_cast<int>(std::lround(top + h)) - 1);
    const cv::Scalar colour = output_colour(i);
    // A box under one pixel wide can round to a last corner before the first; the max keeps it one
    // pixel in size.
    cv::rectangle(image, first, cv::Point(std::max(first.x, last.x), std::max(first.y, last.y)),
                  colour, width, cv::LINE_8);
    const std::string label =
        i < published.speeds.size() && std::isfinite(published.speeds[i])
            ? formatted("%.1f px/s", published.speeds[i])
            : std::string("? px/s");
    int baseline = 0;
    const cv::Size text = cv::getTextSize(label, kFont, font_scale(image.rows),
                                          font_thickness(image.rows), &baseline);
    const int tag_height = text.height + baseline + 6;
    // Above the box, or inside its top when there is no room above; a
    // line's width apart, so that the line stays a line of its own.
    const int above = first.y - width / 2 - width - tag_height;
    // With 576 rows the line is 3 px: a box top at 40 and a tag of 20 give 40 - 1 - 3 - 20 = 16,
    // which fits; a top at 10 gives -14, and the tag starts at 10 + 1 + 3 + 1 = 15.
    const int tag_top = above >= 0 ? above : first.y + width / 2 + width + 1;
    // Inside the frame, also for a box at its right or left edge.
    const int tag_width = text.width + 6;
    const int tag_left = std::max(0, std::min(first.x - width / 2, image.cols - tag_width));
    draw_tag(image, label, cv::Point(tag_left, tag_top), colour);
  }
}

// The scene's time, the exposure limit, on a darkened corner.
void draw_corner(cv::Mat& image, const FrameMarks& marks) {
  std::vector<std::string> lines{formatted("t %.2f s", marks.seconds) + "  scene " +
                                 std::to_string(marks.scene)};
  if (marks.exposure_us) {
    lines.push_back(formatted("exposure limit %.1f ms", *marks.exposure_us / 1000.0));
  }
  const double scale = font_scale(image.rows);
  const int thickness = font_thickness(image.rows);
  int baseline = 0;
  int widest = 0;
  int line_height = 0;
  for (const std::string& line : lines) {
    const cv::Size size = cv::getTextSize(line, kFont, scale, thickness, &baseline);
    widest = std::max(widest, size.width);
    line_height = std::max(line_height, size.height + baseline + 4);
  }
  // Cut to the frame, since OpenCV throws when a region reaches outside the image.
  const cv::Rect corner = cv::Rect(0, 0, widest + 12, line_height * static_cast<int>(lines.size()) + 8) &
                          cv::Rect(0, 0, image.cols, image.rows);
  // A view on the same pixels, not a copy: scaling it darkens the image itself.
  cv::Mat area = image(corner);
  area *= 0.35;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    cv::putText(image, lines[i], cv::Point(6, 4 + line_height * static_cast<int>(i + 1) - baseline),
                kFont, scale, kWhite, thickness, cv::LINE_AA);
  }
}

}  // namespace

// The first character is skipped and the rest read as hexadecimal red, green, blue: #3366cc
// becomes 204, 102, 51 in BGR. Indices past the table's end wrap round and repeat colours.
cv::Scalar output_colour(std::size_t index) {
  const char* hex = program_support::kOutputColours[index % program_support::kOutputColourCount];
  const unsigned long rgb = std::strtoul(hex + 1, nullptr, 16);
  return cv::Scalar(static_cast<double>(rgb & 0xff), static_cast<double>((rgb >> 8) & 0xff),
                    static_cast<double>((rgb >> 16) & 0xff));
}

int line_width(int height) { return std::max(3, static_cast<int>(std::lround(height / 200.0))); }

void draw_marks(cv::Mat& image, const FrameMarks& marks) {
  if (marks.boxes != nullptr) draw_boxes(image, *marks.boxes);
  draw_corner(image, marks);
  if (marks.freshness == Freshness::published) return;
  // In the top right corner, clear of the time.
  const bool held = marks.freshness == Freshness::held;
  const char* text = held ? "HELD" : "OFF";
  int baseline = 0;
  const cv::Size size =
      cv::getTextSize(text, kFont, font_scale(image.rows), font_thickness(image.rows), &baseline);
  draw_tag(image, text, cv::Point(std::max(0, image.cols - size.width - 6 - 4), 4),
           held ? kHeldColour : kOffColour);
}

}  // namespace video_annotate

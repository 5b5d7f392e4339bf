/*
 * Builds the SVG document as one string, from top to bottom: the frame with its boxes, the plot of
 * speeds, then a plot for each field. render_svg settles the frame's size, places the parts and
 * takes one Range from the data; the drawing functions append their elements to the string it
 * hands them. Later elements paint over earlier ones, so the order of appending is also the order
 * of layers. Plot turns times and values into picture coordinates for axes and lines alike, while
 * the boxes use the frame's own pixels inside a nested svg element.
 */
#include "svg_picture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <string>
#include <vector>

#include "base64.h"
#include "program_support/output_drawing.h"

namespace pelorin_run {
namespace {

// Taken together when either side of the frame size is absent or not positive; the caption then
// says that the size is assumed.
constexpr long kAssumedWidth = 640;
constexpr long kAssumedHeight = 480;
// The plot's legend sits right of it, clear of the lines.
constexpr double kCanvasWidth = 790;
constexpr double kFrameLeft = 40;
constexpr double kFrameTop = 50;
constexpr double kFrameShownWidth = 640;
// The margin left of the plot holds the value labels, which end at 82, and the rotated axis label
// at 38.
constexpr double kPlotLeft = 90;
constexpr double kPlotRight = 690;
constexpr double kPlotHeight = 260;

// A reference to the array itself. Boxes and speed lines both index it modulo the count, so output
// 10 has the colour of output 0 again.
constexpr const auto& kColours = program_support::kOutputColours;
constexpr std::size_t kColourCount = program_support::kOutputColourCount;

// Six significant digits hide rounding noise: 0.30000000000000004 becomes "0.3". The decimal mark
// must be a point, as the C locale has it, because the points lists put a comma between x and y.
std::string number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

// Text given by the user (names of blocks, ports and fields), as XML text.
std::string xml_text(const std::string& text) {
  std::string out;
  for (const char c : text) {
    // Each character is looked at once, so the ampersand of an entity added here is not escaped
    // again.
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// A step of 1, 2 or 5 times a power of ten that cuts `span` into about
// `parts` intervals.
double tick_step(double span, int parts) {
  // `span` must be above 0: a step of 0 would keep the callers' tick loops from ending. For a span
  // of 640 in 4 parts, raw is 160 and power 100; 1 × 100 is too small, so the step is 200.
  // Rounding up means there may be fewer intervals than asked for.
  const double raw = span / parts;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  for (const double factor : {1.0, 2.0, 5.0, 10.0}) {
    if (raw <= factor * power) return factor * power;
  }
  return 10.0 * power;
}

// Pixel ticks under and left of the frame, so box positions can be read off.
void draw_frame_axes(std::string& svg, long width, long height, double shown_height) {
  const double bottom = kFrameTop + shown_height;
  const double x_scale = kFrameShownWidth / static_cast<double>(width);
  const double y_scale = shown_height / static_cast<double>(height);
  svg += "<g id=\"frame-axes\" stroke=\"#000\" font-size=\"10\">\n";
  // Steps are chosen in frame pixels and only then scaled. A frame 1280 wide has a step of 500 and
  // a scale of 0.5, so its ticks 0, 500 and 1000 stand at x 40, 290 and 540.
  const double x_step = tick_step(static_cast<double>(width), 4);
  // The thousandth of a step is slack for rounding, so that a tick exactly at the frame's edge is
  // not lost.
  for (int i = 0; i * x_step <= static_cast<double>(width) + x_step / 1000; ++i) {
    const double x = kFrameLeft + i * x_step * x_scale;
    svg += "<line x1=\"" + number(x) + "\" y1=\"" + number(bottom) + "\" x2=\"" +
           number(x) + "\" y2=\"" + number(bottom + 4) + "\"/>\n";
    svg += "<text x=\"" + number(x) + "\" y=\"" + number(bottom + 15) +
           "\" stroke=\"none\" text-anchor=\"middle\">" + number(i * x_step) + "</text>\n";
  }
  const double y_step = tick_step(static_cast<double>(height), 4);
  for (int i = 0; i * y_step <= static_cast<double>(height) + y_step / 1000; ++i) {
    const double y = kFrameTop + i * y_step * y_scale;
    svg += "<line x1=\"" + number(kFrameLeft - 4) + "\" y1=\"" + number(y) + "\" x2=\"" +
           number(kFrameLeft) + "\" y2=\"" + number(y) + "\"/>\n";
    svg += "<text x=\"" + number(kFrameLeft - 6) + "\" y=\"" + number(y + 3.5) +
           "\" stroke=\"none\" text-anchor=\"end\">" + number(i * y_step) + "</text>\n";
  }
  svg += "<text x=\"" + number(kFrameLeft + kFrameShownWidth + 6) + "\" y=\"" +
         number(bottom + 15) + "\" stroke=\"none\">x (px)</text>\n";
  svg += "<text x=\"" + number(kFrameLeft + kFrameShownWidth + 6) + "\" y=\"" +
         number(kFrameTop + 10) + "\" stroke=\"none\">y (px) down</text>\n";
  svg += "</g>\n";
}

void draw_frame(std::string& svg, const PictureData& data, long width,
                long height, double shown_height, bool assumed,
                const std::optional<std::string>& background_png) {
  svg += "<text x=\"" + number(kFrameLeft) + "\" y=\"" + number(kFrameTop - 12) +
         "\" font-size=\"15\">" + (background_png ? "Last frame " : "Frame ") +
         std::to_string(width) + " \xc3\x97 " +
         std::to_string(height) + " px" +
         (assumed ? " (size not configured, assumed)" : "") + ": " +
         std::to_string(data.boxes().size()) +
         (data.boxes().size() == 1 ? " box" : " boxes") +
         " of the last publication, coloured as their speeds below</text>\n";
  // The frame's own pixel coordinates inside; the view box scales them.
  svg += "<svg id=\"frame\" x=\"" + number(kFrameLeft) + "\" y=\"" + number(kFrameTop) +
         "\" width=\"" + number(kFrameShownWidth) + "\" height=\"" +
         number(shown_height) + "\" viewBox=\"0 0 " + std::to_string(width) + " " +
         std::to_string(height) + "\" preserveAspectRatio=\"none\">\n";
  // The frame may be scaled differently across and down; the non-scaling stroke keeps its
  // outlines, and those of the boxes, equally thick.
  svg += "<rect x=\"0\" y=\"0\" width=\"" + std::to_string(width) + "\" height=\"" +
         std::to_string(height) +
         "\" fill=\"#202830\" stroke=\"#000\" vector-effect=\"non-scaling-stroke\"/>\n";
  // Appended after the dark rectangle and before the boxes, so that it covers the one and not the
  // others.
  if (background_png) {
    svg += "<image id=\"background\" x=\"0\" y=\"0\" width=\"" + std::to_string(width) +
           "\" height=\"" + std::to_string(height) +
           "\" preserveAspectRatio=\"none\" href=\"data:image/png;base64," +
           base64(*background_png) + "\"/>\n";
  }
  std::size_t index = 0;
  for (const auto& box : data.boxes()) {
    // A box with a NaN or an infinity cannot be placed and is not drawn, though the caption still
    // counts it.
    const bool usable = std::all_of(box.begin(), box.end(),
                                    [](float v) { return std::isfinite(v); });
    if (usable) {
      // In a 640 × 480 frame, the box 0, 0, 0.5, 0.5 has its corner at 320, 240 and measures 160 ×
      // 120.
      const program_support::PixelBox pixels = program_support::pixel_box(
          box, static_cast<double>(width), static_cast<double>(height));
      svg += "<rect class=\"box\" x=\"" + number(pixels.left) + "\" y=\"" +
             number(pixels.top) + "\" width=\"" + number(pixels.width) + "\" height=\"" +
             number(pixels.height) +
             "\" fill=\"none\" stroke=\"" + kColours[index % kColourCount] +
             "\" stroke-width=\"2\" vector-effect=\"non-scaling-stroke\"/>\n";
    }
    // Counts the boxes left out too, so that each later box keeps the colour of its own output's
    // speed line.
    ++index;
  }
  svg += "</svg>\n";
  // After the nested svg is closed, since the axes are placed in the picture's coordinates, not
  // the frame's.
  draw_frame_axes(svg, width, height, shown_height);
}

struct Range {
  double max_seconds = 1;
  double max_speed = 1;
  std::size_t positions = 0;
};

// The maxima start at 1, so that empty data, or data that is all 0, still gives tick_step a span
// above 0 and Plot a divisor that is not 0. The time covers the speeds and the plotted fields
// together, which gives all plots one time axis.
Range data_range(const PictureData& data) {
  Range range;
  for (const auto& sample : data.samples()) {
    range.max_seconds = std::max(range.max_seconds, sample.seconds);
    range.positions = std::max(range.positions, sample.speeds.size());
    for (const float speed : sample.speeds) {
      if (std::isfinite(speed)) range.max_speed = std::max<double>(range.max_speed, speed);
    }
  }
  for (const PlotSeries& series : data.plots()) {
    for (const PlotSample& sample : series.samples) {
      range.max_seconds = std::max(range.max_seconds, sample.seconds);
    }
  }
  return range;
}

// One plot's place and scales: time across, `value` up from `value_base`
// (0 unless values below 0 are shown).
struct Plot {
  // The constructor fills the members in the order declared here: each step must stand before the
  // base and ends computed from it.
  double top;
  double time_step;
  double time_end;
  double value_step;
  double value_base;
  // The height of the scale above `value_base`, not the value at its top. Values from -3 to 10
  // give a step of 5, a base of -5 and an end of 15, so the labels run from -5 to 10.
  double value_end;

  Plot(double plot_top, double max_seconds, double max_value, double min_value = 0)
      : top(plot_top),
        time_step(tick_step(max_seconds, 8)),
        time_end(std::ceil(max_seconds / time_step) * time_step),
        value_step(tick_step(max_value - min_value, 5)),
        value_base(std::floor(min_value / value_step) * value_step),
        value_end(std::ceil((max_value - value_base) / value_step) * value_step) {}
  double bottom() const { return top + kPlotHeight; }
  // With 13 s as the latest time, the step is 2 and time_end 14, so 13 s falls at 90 + 600 × 13 /
  // 14, about 647.
  double x_of(double seconds) const {
    return kPlotLeft + (kPlotRight - kPlotLeft) * seconds / time_end;
  }
  double y_of(double value) const {
    return bottom() - kPlotHeight * std::min(value - value_base, value_end) / value_end;
  }
};

// The plot's title, its axes with their ticks and labels.
void draw_axes(std::string& svg, const Plot& plot, const std::string& title,
               const std::string& value_label) {
  const double top = plot.top;
  const double bottom = plot.bottom();
  // The title and the value label go in as they stand, so the caller must have escaped any user
  // text in them.
  svg += "<text x=\"" + number(kFrameLeft) + "\" y=\"" + number(top - 16) +
         "\" font-size=\"15\">" + title + "</text>\n";
  svg += "<g class=\"axes\" stroke=\"#000\" font-size=\"11\">\n";
  svg += "<line x1=\"" + number(kPlotLeft) + "\" y1=\"" + number(bottom) + "\" x2=\"" +
         number(kPlotRight) + "\" y2=\"" + number(bottom) + "\"/>\n";
  svg += "<line x1=\"" + number(kPlotLeft) + "\" y1=\"" + number(top) + "\" x2=\"" +
         number(kPlotLeft) + "\" y2=\"" + number(bottom) + "\"/>\n";
  for (int i = 0; i * plot.time_step <= plot.time_end + plot.time_step / 1000; ++i) {
    const double x = plot.x_of(i * plot.time_step);
    svg += "<line x1=\"" + number(x) + "\" y1=\"" + number(bottom) + "\" x2=\"" +
           number(x) + "\" y2=\"" + number(bottom + 5) + "\"/>\n";
    svg += "<text x=\"" + number(x) + "\" y=\"" + number(bottom + 18) +
           "\" stroke=\"none\" text-anchor=\"middle\">" + number(i * plot.time_step) +
           "</text>\n";
  }
  // Counts up from the base, as value_end is a height; the grid lines are appended before the
  // data, which is therefore drawn over them.
  for (int i = 0; i * plot.value_step <= plot.value_end + plot.value_step / 1000; ++i) {
    const double y = plot.y_of(plot.value_base + i * plot.value_step);
    svg += "<line x1=\"" + number(kPlotLeft - 5) + "\" y1=\"" + number(y) + "\" x2=\"" +
           number(kPlotLeft) + "\" y2=\"" + number(y) + "\"/>\n";
    svg += "<line x1=\"" + number(kPlotLeft) + "\" y1=\"" + number(y) + "\" x2=\"" +
           number(kPlotRight) + "\" y2=\"" + number(y) +
           "\" stroke=\"#ddd\"/>\n";
    svg += "<text x=\"" + number(kPlotLeft - 8) + "\" y=\"" + number(y + 4) +
           "\" stroke=\"none\" text-anchor=\"end\">" +
           number(plot.value_base + i * plot.value_step) +
           "</text>\n";
  }
  svg += "<text x=\"" + number((kPlotLeft + kPlotRight) / 2) + "\" y=\"" +
         number(bottom + 36) +
         "\" stroke=\"none\" text-anchor=\"middle\">time since the first publication (s)</text>\n";
  // Turned about its own anchor point, so that the rotation does not move it away from the axis.
  svg += "<text x=\"" + number(kPlotLeft - 52) + "\" y=\"" + number(top + kPlotHeight / 2) +
         "\" stroke=\"none\" text-anchor=\"middle\" transform=\"rotate(-90 " +
         number(kPlotLeft - 52) + " " + number(top + kPlotHeight / 2) + ")\">" + value_label +
         "</text>\n";
  svg += "</g>\n";
}

// "N samples" when every publication is shown, else how many of how many:
// a long run keeps an even selection (PictureData's budget).
std::string counted(std::size_t kept, std::uint64_t offered, const char* what) {
  // 300 kept of 900 gives "900 publications, 300 of them shown".
  std::string text = std::to_string(offered) + " " + what;
  if (kept != offered) text += ", " + std::to_string(kept) + " of them shown";
  return text;
}

void draw_plot(std::string& svg, const PictureData& data, const Range& range, double top) {
  const Plot plot(top, range.max_seconds, range.max_speed);
  const auto x_of = [&plot](double seconds) { return plot.x_of(seconds); };
  const auto y_of = [&plot](double speed) { return plot.y_of(speed); };
  draw_axes(svg, plot,
            "Published speeds (" +
                counted(data.samples().size(), data.speeds_offered(), "publications") + ")",
            "speed (px/s)");

  // Checked after the axes are drawn, so that an empty plot still shows its title and scales.
  if (data.samples().empty()) {
    svg += "<text x=\"" + number((kPlotLeft + kPlotRight) / 2) + "\" y=\"" +
           number(top + kPlotHeight / 2) +
           "\" text-anchor=\"middle\" font-size=\"14\">no speeds published</text>\n";
    return;
  }
  // One line per output position; a publication without that position (or
  // with a NaN there) breaks the line.
  for (std::size_t position = 0; position < range.positions; ++position) {
    const char* colour = kColours[position % kColourCount];
    std::vector<std::string> segments(1);
    for (const auto& sample : data.samples()) {
      const bool has = position < sample.speeds.size() &&
                       std::isfinite(sample.speeds[position]);
      if (!has) {
        // A new segment starts only after one that has points, so a gap of several publications
        // breaks the line once: 3, NaN, NaN, 5 gives two segments.
        if (!segments.back().empty()) segments.emplace_back();
        continue;
      }
      std::string& points = segments.back();
      if (!points.empty()) points += ' ';
      points += number(x_of(sample.seconds)) + "," + number(y_of(sample.speeds[position]));
    }
    for (const auto& points : segments) {
      if (points.empty()) continue;
      // Points are separated by spaces, so a segment without one is a single point, for which a
      // polyline would show nothing. "90,860" is split at its comma into a circle at cx 90, cy
      // 860.
      if (points.find(' ') == std::string::npos) {
        const std::size_t comma = points.find(',');
        svg += "<circle class=\"speed\" cx=\"" + points.substr(0, comma) + "\" cy=\"" +
               points.substr(comma + 1) + "\" r=\"2.5\" fill=\"" + colour + "\"/>\n";
      } else {
        svg += "<polyline class=\"speed\" points=\"" + points + "\" fill=\"none\" stroke=\"" +
               colour + "\" stroke-width=\"1.5\"/>\n";
      }
    }
    // Beyond the colours the legend would only repeat them.
    if (position < kColourCount) {
      // Rows are 14 apart, so the tenth and last stands at top + 136, within the plot's height of
      // 260.
      const double y = top + 10 + 14 * static_cast<double>(position);
      svg += "<text x=\"" + number(kPlotRight + 10) + "\" y=\"" + number(y) +
             "\" font-size=\"11\" fill=\"" + colour + "\">output " +
             std::to_string(position) + "</text>\n";
    }
  }
}

// A field over time (--plot), on the speeds' time axis: a step line, each
// value holding until the next. Its values may be negative; the scale
// starts at 0 or below its least value.
void draw_field_plot(std::string& svg, const PlotSeries& series, const Range& range,
                     double top) {
  // Starting from 0 and 1 keeps the zero line in the scale and the span at least 1, even for a
  // constant or empty series.
  double least = 0;
  double most = 1;
  for (const PlotSample& sample : series.samples) {
    if (!std::isfinite(sample.value)) continue;
    least = std::min(least, sample.value);
    most = std::max(most, sample.value);
  }
  const Plot plot(top, range.max_seconds, most, least);
  // The axis label is the title after its last dot: "a.b.c" gives "c". Without a dot, rfind
  // returns npos, and npos + 1 wraps to 0, which takes the whole title.
  draw_axes(svg, plot,
            xml_text(series.title) + " (" +
                counted(series.samples.size(), series.offered, "publications") + ")",
            xml_text(series.title.substr(series.title.rfind('.') + 1)));
  if (series.samples.empty()) {
    svg += "<text x=\"" + number((kPlotLeft + kPlotRight) / 2) + "\" y=\"" +
           number(top + kPlotHeight / 2) +
           "\" text-anchor=\"middle\" font-size=\"14\">nothing published</text>\n";
    return;
  }
  std::string points;
  double previous_y = 0;
  for (const PlotSample& sample : series.samples) {
    // Unlike in the plot of speeds, such a sample does not break the line: the value before it
    // holds until the next finite one.
    if (!std::isfinite(sample.value)) continue;
    const double x = plot.x_of(sample.seconds);
    const double y = plot.y_of(sample.value);
    // First across to the new time at the old height, then straight to the new value: 2 at 0 s and
    // 5 at 1 s run through (0, 2), (1, 2) and (1, 5).
    if (!points.empty()) points += " " + number(x) + "," + number(previous_y) + " ";
    points += number(x) + "," + number(y);
    previous_y = y;
  }
  svg += "<polyline class=\"plot\" points=\"" + points +
         "\" fill=\"none\" stroke=\"#000075\" stroke-width=\"1.5\"/>\n";
}

}  // namespace

std::string render_svg(const PictureData& data, const FrameSize& frame,
                       const std::optional<std::string>& background_png) {
  // Both sides must be usable, or neither is taken: a configured side is never paired with an
  // assumed one.
  const bool configured = frame.width && frame.height && *frame.width > 0 &&
                          *frame.height > 0;
  const long width = configured ? *frame.width : kAssumedWidth;
  const long height = configured ? *frame.height : kAssumedHeight;
  // A very tall or flat frame still leaves room for the plot.
  const double shown_height = std::clamp(
      kFrameShownWidth * static_cast<double>(height) / static_cast<double>(width), 1.0,
      2000.0);
  const double plot_top = kFrameTop + shown_height + 70;
  // Each field plotted gets a plot of its own below the speeds.
  constexpr double kPlotSpacing = kPlotHeight + 90;
  // A 1280 × 720 frame is shown 360 high, so the speeds start at 480; with two fields, their plots
  // start at 830 and 1180 and the canvas ends at 1500.
  const double canvas_height =
      plot_top + kPlotSpacing * static_cast<double>(data.plots().size()) + kPlotHeight + 60;
  const Range range = data_range(data);
  std::string svg =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + number(kCanvasWidth) +
      "\" height=\"" + number(canvas_height) + "\" viewBox=\"0 0 " + number(kCanvasWidth) +
      " " + number(canvas_height) + "\" font-family=\"sans-serif\">\n";
  svg += "<rect width=\"100%\" height=\"100%\" fill=\"#fff\"/>\n";
  draw_frame(svg, data, width, height, shown_height, !configured, background_png);
  draw_plot(svg, data, range, plot_top);
  // The plot of speeds has the first place, so field i goes i + 1 places below it.
  for (std::size_t i = 0; i < data.plots().size(); ++i) {
    draw_field_plot(svg, data.plots()[i], range,
                    plot_top + kPlotSpacing * static_cast<double>(i + 1));
  }
  svg += "</svg>\n";
  return svg;
}

}  // namespace pelorin_run

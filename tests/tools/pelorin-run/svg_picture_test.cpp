/*
 * Renders small sets of boxes, speeds and plotted fields with render_svg and checks the SVG text
 * that comes back. Each test fills a PictureData, renders it with a frame size and searches the
 * result for exact attributes and labels, or counts elements by their class. Most also pass the
 * text through check_xml, since a substring can match inside a broken document. The expected
 * strings depend on attribute order and number format, so a change of either in the renderer shows
 * up here even when the picture looks the same.
 */
#include "svg_picture.h"

#include <cmath>
#include <limits>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "picture_data.h"
#include "xml_check.h"

namespace pelorin_run {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using pelorin_run_test::check_xml;
using pelorin_run_test::count_of;

TEST(SvgPictureTest, WithoutDataOrSizeStillAWellFormedPicture) {
  const std::string svg = render_svg(PictureData(), FrameSize{});
  EXPECT_EQ(check_xml(svg), "");
  EXPECT_THAT(svg, HasSubstr("viewBox=\"0 0 640 480\""));
  EXPECT_THAT(svg, HasSubstr("assumed"));
  EXPECT_THAT(svg, HasSubstr("no speeds published"));
  EXPECT_EQ(count_of(svg, "class=\"box\""), 0u);
}

TEST(SvgPictureTest, BoxesGoToPixelsOfTheConfiguredFrame) {
  PictureData data;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Boxes are x, y, width, height in a frame running from -1 to 1 on both axes. At 1920 x 1080 the
  // second has its corner at (0 + 1) / 2 * 1920 = 960 and 540, and its extent of -0.5 is 480 and
  // 270 pixels, so it starts at 480, 270. The third has a NaN corner and must be left out, hence
  // two boxes below.
  data.set_boxes({{-1.0f, -1.0f, 2.0f, 2.0f}, {0.0f, 0.0f, -0.5f, -0.5f}, {nan, 0, 1, 1}});
  const std::string svg = render_svg(data, FrameSize{1920, 1080});
  EXPECT_EQ(check_xml(svg), "");
  EXPECT_THAT(svg, HasSubstr("viewBox=\"0 0 1920 1080\""));
  EXPECT_THAT(svg, HasSubstr("<rect class=\"box\" x=\"0\" y=\"0\" width=\"1920\" height=\"1080\""));
  // A negative extent reaches left and up from the corner.
  EXPECT_THAT(svg, HasSubstr("<rect class=\"box\" x=\"480\" y=\"270\" width=\"480\" height=\"270\""));
  EXPECT_EQ(count_of(svg, "class=\"box\""), 2u);
  EXPECT_THAT(svg, Not(HasSubstr("nan")));
}

// The frame's image fills the frame under the boxes.
TEST(SvgPictureTest, ABackgroundImageIsEmbeddedUnderTheBoxes) {
  PictureData data;
  data.set_boxes({{-1.0f, -1.0f, 1.0f, 1.0f}});
  // Four bytes are enough here: they are embedded as given, and their base64 form is short enough
  // to compare whole.
  const std::string svg = render_svg(data, FrameSize{768, 576}, std::string("\x89PNG"));
  EXPECT_EQ(check_xml(svg), "");
  const std::size_t image = svg.find(
      "<image id=\"background\" x=\"0\" y=\"0\" width=\"768\" height=\"576\" "
      "preserveAspectRatio=\"none\" href=\"data:image/png;base64,iVBORw==\"/>");
  ASSERT_NE(image, std::string::npos) << svg;
  EXPECT_LT(svg.find("viewBox=\"0 0 768 576\""), image);
  // SVG paints in document order, so the image has to come before the first box or it would cover
  // it.
  EXPECT_LT(image, svg.find("class=\"box\""));
  EXPECT_THAT(svg, HasSubstr(">Last frame 768 \xc3\x97 576 px: 1 box of the last publication"));
  EXPECT_THAT(render_svg(data, FrameSize{768, 576}), Not(HasSubstr("<image")));
}

TEST(SvgPictureTest, AMissingOrNanSpeedBreaksThatOutputsLine) {
  PictureData data;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  data.add_speeds(0.0, {1, 10});
  // Output 1 is NaN here and has no entry at all in the next publication. Both count as gaps,
  // which leaves its 10 at 0 s alone and joins only 40 and 50.
  data.add_speeds(0.5, {2, nan});
  data.add_speeds(1.0, {3});
  data.add_speeds(1.5, {4, 40});
  data.add_speeds(2.0, {5, 50});
  const std::string svg = render_svg(data, FrameSize{640, 480});
  EXPECT_EQ(check_xml(svg), "");
  // Output 0: one line; output 1: a lone point, then a line.
  EXPECT_EQ(count_of(svg, "<polyline class=\"speed\""), 2u);
  EXPECT_EQ(count_of(svg, "<circle class=\"speed\""), 1u);
  EXPECT_THAT(svg, HasSubstr("speed (px/s)"));
  EXPECT_THAT(svg, HasSubstr("time since the first publication (s)"));
}

TEST(SvgPictureTest, EachPlottedFieldGetsAStepPlotOfItsOwnOnTheSameTimeAxis) {
  PictureData data;
  data.add_speeds(0.0, {100});
  data.add_speeds(2.0, {200});
  // The speeds alone draw one set of axes; the two plots added below bring the count to three.
  EXPECT_EQ(count_of(render_svg(data, FrameSize{640, 480}), "class=\"axes\""), 1u);
  const std::size_t limit = data.add_plot("limit.exposure_limit.exposure_us");
  data.add_plot("a<b.port.level");
  data.add_plot_value(limit, 0.0, 20000);
  data.add_plot_value(limit, 2.0, 10000);
  const std::string svg = render_svg(data, FrameSize{640, 480});
  EXPECT_EQ(check_xml(svg), "");
  EXPECT_THAT(svg, HasSubstr(">limit.exposure_limit.exposure_us (2 publications)</text>"));
  EXPECT_THAT(svg, HasSubstr(">exposure_us</text>"));
  // Both plots span 0 to 2 s, from x 90 to 690; the value holds until the
  // next one.
  EXPECT_THAT(svg, HasSubstr("<polyline class=\"plot\" points=\"90,"));
  const std::size_t line = svg.find("<polyline class=\"plot\"");
  const std::string points = svg.substr(line, svg.find("/>", line) - line);
  // Each point is written as "x,y", so commas count points. Two values make three: 20000 at 0 s,
  // 20000 held until 2 s, then the drop to 10000 at the same x.
  EXPECT_EQ(count_of(points, ","), 3u) << points;
  EXPECT_THAT(points, HasSubstr(" 690,"));
  // A plot that got nothing still shows, and says so; names are escaped.
  EXPECT_THAT(svg, HasSubstr(">a&lt;b.port.level (0 publications)</text>"));
  EXPECT_THAT(svg, HasSubstr(">nothing published</text>"));
  EXPECT_EQ(count_of(svg, "class=\"axes\""), 3u);
}

TEST(SvgPictureTest, APlotOfValuesBelowZeroStartsItsScaleBelowThem) {
  PictureData data;
  const std::size_t plot = data.add_plot("b.p.level");
  data.add_plot_value(plot, 0.0, -30);
  data.add_plot_value(plot, 1.0, 10);
  const std::string svg = render_svg(data, FrameSize{640, 480});
  EXPECT_EQ(check_xml(svg), "");
  // Ticks every 10 from -30 to 10: the least value on the plot's bottom line.
  EXPECT_THAT(svg, HasSubstr("text-anchor=\"end\">-30</text>"));
  EXPECT_THAT(svg, HasSubstr("text-anchor=\"end\">10</text>"));
  const std::size_t line = svg.find("<polyline class=\"plot\"");
  ASSERT_NE(line, std::string::npos);
  const std::string points = svg.substr(line, svg.find("/>", line) - line);
  // The plot below the speeds: its bottom at its top plus 260.
  const std::size_t comma = points.find(',');
  // stod stops at the first character that is not part of the number, so this is the y of the
  // first point alone, the one for -30. SVG's y grows downwards, so the least value has the
  // largest y.
  const double first_y = std::stod(points.substr(comma + 1));
  EXPECT_GT(first_y, 260.0) << points;
}

TEST(SvgPictureTest, TheTitleCountsThePublicationsAndSaysHowManyAreShown) {
  PictureData few;
  few.add_speeds(0.0, {1});
  few.add_speeds(1.0, {2});
  EXPECT_THAT(render_svg(few, FrameSize{640, 480}),
              HasSubstr(">Published speeds (2 publications)</text>"));
  // Room for 4 samples of one speed each: 10 offered, every other one kept,
  // then every fourth.
  PictureData many(4 * 36);
  for (int i = 0; i < 10; ++i) many.add_speeds(i, {1.0f});
  EXPECT_THAT(render_svg(many, FrameSize{640, 480}),
              HasSubstr(">Published speeds (10 publications, " +
                        std::to_string(many.samples().size()) + " of them shown)</text>"));
  // Makes sure samples were really dropped; otherwise the title checked above would not be the one
  // for a thinned run.
  EXPECT_LT(many.samples().size(), 10u);
}

}  // namespace
}  // namespace pelorin_run

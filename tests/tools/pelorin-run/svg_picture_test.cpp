/*
 * Feeds PictureData with boxes, speeds and exposure limits, renders it with render_svg and looks
 * for the expected elements in the returned text. Renderings whose structure matters go through
 * check_xml first, since a substring can be found in broken XML too. Elements are counted by their
 * class attribute with count_of, so these tests depend on the exact spelling and attribute order
 * of the SVG.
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

// An empty FrameSize falls back to 640 by 480, and the picture says that this size is assumed.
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
  // Boxes are corner and extent in a frame that runs from -1 to 1. In 1920 by 1080 the first
  // covers everything. The second starts at the centre (960, 540) and reaches back 480 and 270
  // pixels, so its rectangle begins at (480, 270). The third has a NaN and is left out, hence two
  // boxes below.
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
  const std::string svg = render_svg(data, FrameSize{768, 576}, std::string("\x89PNG"));
  EXPECT_EQ(check_xml(svg), "");
  // The href holds the four bytes given above in base64: three become "iVBO", the last one "Rw=="
  // with its padding.
  const std::size_t image = svg.find(
      "<image id=\"background\" x=\"0\" y=\"0\" width=\"768\" height=\"576\" "
      "preserveAspectRatio=\"none\" href=\"data:image/png;base64,iVBORw==\"/>");
  ASSERT_NE(image, std::string::npos) << svg;
  EXPECT_LT(svg.find("viewBox=\"0 0 768 576\""), image);
  // SVG paints in document order, so the image must come before the boxes or it would cover them.
  EXPECT_LT(image, svg.find("class=\"box\""));
  EXPECT_THAT(svg, HasSubstr(">Last frame 768 \xc3\x97 576 px: 1 box of the last publication"));
  EXPECT_THAT(render_svg(data, FrameSize{768, 576}), Not(HasSubstr("<image")));
}

TEST(SvgPictureTest, AMissingOrNanSpeedBreaksThatOutputsLine) {
  PictureData data;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Output 0 has the values 1 to 5 without a gap. Output 1 has 10, a NaN, nothing, then 40 and 50:
  // the 10 stands alone and becomes a circle, the last two become a line.
  data.add_speeds(0.0, {1, 10});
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

TEST(SvgPictureTest, ExposureLimitsGetAStepPlotOfTheirOwnOnTheSameTimeAxis) {
  PictureData data;
  data.add_speeds(0.0, {100});
  data.add_speeds(2.0, {200});
  // Without a limit there is no second plot, not even an empty one.
  EXPECT_THAT(render_svg(data, FrameSize{640, 480}), Not(HasSubstr("Exposure limit")));
  data.add_limit(0.0, 20000);
  data.add_limit(2.0, 10000);
  const std::string svg = render_svg(data, FrameSize{640, 480});
  EXPECT_EQ(check_xml(svg), "");
  EXPECT_THAT(svg, HasSubstr(">Exposure limit (2 publications)</text>"));
  EXPECT_THAT(svg, HasSubstr("exposure (\xc2\xb5s)"));
  // Both plots span 0 to 2 s, from x 90 to 690; the limit holds until the
  // next one (a scale of 20000 us over 260 px).
  EXPECT_THAT(svg, HasSubstr("<polyline class=\"limit\" points=\"90,"));
  const std::size_t line = svg.find("<polyline class=\"limit\"");
  const std::string points = svg.substr(line, svg.find("/>", line) - line);
  // One comma per point. Two limits make three points: the start, the first limit carried on to 2
  // s, and the drop to the second limit at that same x.
  EXPECT_EQ(count_of(points, ","), 3u) << points;
  EXPECT_THAT(points, HasSubstr(" 690,"));
  EXPECT_EQ(count_of(svg, "class=\"axes\""), 2u);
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
  // The title's number is taken from the data itself, so the test fixes only that some samples
  // were dropped, not how many.
  EXPECT_LT(many.samples().size(), 10u);
}

}  // namespace
}  // namespace pelorin_run

/*
 * Checks the line parsers on literal JSON lines: which floats come out, which fields may be
 * missing, and which lines are refused. The speeds test compares bit patterns where == would be
 * too weak, the refusal test gives each line a single flaw, and the last test sorts one mixed list
 * into records and the rest. The tests share no state, so their order does not matter.
 */
#include "vesk_test/pelorin_lines.h"

#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

namespace vesk_test {
namespace {

// Equal bits tell -0.0f from 0.0f, which == calls equal; memcpy reads the representation without
// breaking the aliasing rules.
std::uint32_t bits(float value) {
  std::uint32_t out;
  std::memcpy(&out, &value, sizeof out);
  return out;
}

// The timestamp is the largest 64-bit unsigned value, which a detour through float or double would
// round to 2^64.
TEST(PelorinLinesTest, SpeedsAreTheFloatsWrittenNullANaNAndMinusZeroKept) {
  const auto speeds = parse_publication(
      R"({"port":"object_pixel_velocities","timestamp":18446744073709551615,)"
      R"("values":[0.1,null,3.4028235e+38,1e-45,-0,0,200,16777217]})");
  ASSERT_TRUE(speeds);
  EXPECT_TRUE(speeds->is_speeds());
  EXPECT_EQ(speeds->timestamp, 18446744073709551615u);
  ASSERT_EQ(speeds->values.size(), 8u);
  EXPECT_EQ(bits(speeds->values[0]), bits(0.1f));
  EXPECT_TRUE(std::isnan(speeds->values[1]));
  EXPECT_EQ(bits(speeds->values[2]), bits(3.4028235e+38f));
  // The nearest float is the smallest subnormal, 2^-149; flushing it to zero would show here.
  EXPECT_EQ(bits(speeds->values[3]), bits(1e-45f));
  EXPECT_EQ(bits(speeds->values[4]), bits(-0.0f));
  EXPECT_EQ(bits(speeds->values[5]), bits(0.0f));
  EXPECT_EQ(speeds->values[6], 200.0f);
  // 16777217 is 2^24 + 1, halfway between two floats, and the tie goes to the even one, 16777216.
  EXPECT_EQ(speeds->values[7], 16777216.0f);
  EXPECT_TRUE(speeds->block.empty());
  EXPECT_FALSE(speeds->cleared);
}

// The block's name, the cleared mark and the boxes' timestamp are read
// when there; any other field is ignored.
TEST(PelorinLinesTest, BoxesWithTheFieldsOfNewerLinesAndOthersIgnored) {
  const auto boxes = parse_publication(
      R"({"block":"vesk","port":"object_bounding_boxes","cleared":true,"timestamp":7,)"
      R"("count":2,"boxes":[[-0.5,-0.5,1,1],[0.25,0,0.5,null]],"later":{"x":[1]}})");
  ASSERT_TRUE(boxes);
  EXPECT_TRUE(boxes->is_boxes());
  EXPECT_EQ(boxes->block, "vesk");
  EXPECT_TRUE(boxes->cleared);
  EXPECT_EQ(boxes->timestamp, 7u);
  EXPECT_EQ(boxes->count, 2u);
  ASSERT_EQ(boxes->boxes.size(), 2u);
  EXPECT_EQ(boxes->boxes[0], (std::array<float, 4>{-0.5f, -0.5f, 1.0f, 1.0f}));
  EXPECT_EQ(boxes->boxes[1][2], 0.5f);
  EXPECT_TRUE(std::isnan(boxes->boxes[1][3]));
}

// Among the flaws: speeds need a timestamp and boxes a count, a box needs four corners, and a
// field that may be missing, like block, is still refused when its type is wrong.
TEST(PelorinLinesTest, LinesThatAreNoWholePublication) {
  for (const char* line : {
           R"(not json)",
           R"([1,2])",
           R"({"port":"exposure_limit","timestamp":1,"fastest_px_s":2,"exposure_us":3})",
           R"({"port":"object_pixel_velocities","values":[1]})",
           R"({"port":"object_pixel_velocities","timestamp":-1,"values":[1]})",
           R"({"port":"object_pixel_velocities","timestamp":1,"values":["1"]})",
           R"({"port":"object_bounding_boxes","count":1,"boxes":[[1,2,3]]})",
           R"({"port":"object_bounding_boxes","boxes":[]})",
           R"({"port":"object_bounding_boxes","count":0,"boxes":[],"timestamp":"7"})",
           R"({"block":3,"port":"object_bounding_boxes","count":0,"boxes":[]})",
           R"({"port":"object_pixel_velocities","timestamp":1,"values":[]} trailing)",
       }) {
    EXPECT_FALSE(parse_publication(line)) << line;
  }
  const std::vector<std::string> lines = {
      R"({"port":"object_bounding_boxes","count":0,"boxes":[]})", "noise",
      R"({"port":"object_pixel_velocities","timestamp":3,"values":[]})"};
  const auto publications = parse_publications(lines);
  ASSERT_EQ(publications.size(), 2u);
  EXPECT_TRUE(publications[0].is_boxes());
  EXPECT_EQ(publications[1].timestamp, 3u);
}

TEST(PelorinLinesTest, LogRecordsAndTheLinesBesideThem) {
  // An unknown field does not spoil a record, so the line with "more" passes; a level given as a
  // string does, which leaves the fifth line among the others.
  const std::vector<std::string> lines = {
      R"({"level":1,"text":"Could not create subscriber\n"})",
      R"({"note":"no scene published for 3 s; waiting"})",
      R"(==1==ERROR: AddressSanitizer)",
      R"({"level":2,"text":"Could not create subscriber\n","more":true})",
      R"({"level":"1","text":"x"})"};
  const auto records = parse_log_records(lines);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].level, 1);
  EXPECT_EQ(records[0].text, "Could not create subscriber\n");
  EXPECT_EQ(records[1].level, 2);
  EXPECT_EQ(count_records(records, "Could not create subscriber\n"), 2u);
  // The text must match whole, its closing line feed included.
  EXPECT_EQ(count_records(records, "Could not create subscriber"), 0u);
  EXPECT_EQ(lines_not_records(lines),
            (std::vector<std::string>{lines[1], lines[2], lines[4]}));
}

}  // namespace
}  // namespace vesk_test

/*
 * Checks the reader of replay files on two levels. parse_replay_line turns one line of JSON into a
 * step, which is a scene, raw bytes, a disconnect or a sleep, or else into an error text.
 * parse_replay applies the format to a whole stream, adding line numbers and giving up everything
 * at the first bad line. The tests for single lines therefore settle what a step may contain, and
 * those for files settle numbering and failure.
 */
#include "replay_file.h"

#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace video_scene_sim {
namespace {

TEST(ReplayLine, SceneWithEveryProperty) {
  // The numbers are the extremes of their types: 2^64 - 1 for the timestamp, both ends of 32 bits
  // for the velocity and both ends of 16 bits for the box.
  const LineResult r = parse_replay_line(
      R"({"timestamp":18446744073709551615,"frac":-5,"objects":[{"velocity":[-2147483648,2147483647],"box":[-32768,32767,0,1]}]})");
  ASSERT_TRUE(r.step) << r.error;
  // std::get throws if the step holds another kind, so this line also checks that the right kind
  // was chosen.
  const auto& scene = std::get<SceneStep>(*r.step).scene;
  EXPECT_EQ(scene.timestamp, std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(scene.frac_bits, -5);
  ASSERT_EQ(scene.objects.size(), 1u);
  EXPECT_EQ(scene.objects[0].velocity, (std::array<std::int32_t, 2>{INT32_MIN, INT32_MAX}));
  EXPECT_EQ(scene.objects[0].box, (std::array<std::int16_t, 4>{-32768, 32767, 0, 1}));
}

TEST(ReplayLine, MissingPropertiesAreLeftOut) {
  // An object with nothing in it still counts as an object, so three must come out, each property
  // being absent on its own rather than filled with zeros.
  const LineResult r = parse_replay_line(R"({"objects":[{"box":[1,2,3,4]},{"velocity":[5,6]},{}]})");
  ASSERT_TRUE(r.step) << r.error;
  const auto& scene = std::get<SceneStep>(*r.step).scene;
  EXPECT_FALSE(scene.timestamp);
  EXPECT_FALSE(scene.frac_bits);
  ASSERT_EQ(scene.objects.size(), 3u);
  EXPECT_FALSE(scene.objects[0].velocity);
  EXPECT_TRUE(scene.objects[0].box);
  EXPECT_TRUE(scene.objects[1].velocity);
  EXPECT_FALSE(scene.objects[1].box);
  EXPECT_FALSE(scene.objects[2].velocity || scene.objects[2].box);
}

TEST(ReplayLine, TimestampIsReadExactly) {
  // This is 2^53 + 1, the first whole number a double cannot hold; read as a double it would come
  // back as 9007199254740992.
  const LineResult r = parse_replay_line(R"({"timestamp":9007199254740993,"objects":[]})");
  ASSERT_TRUE(r.step) << r.error;
  EXPECT_EQ(std::get<SceneStep>(*r.step).scene.timestamp, 9007199254740993ULL);
}

TEST(ReplayLine, RawHexKeepsEveryByte) {
  // Digits of either case are accepted, and the leading zero byte must not end or shorten the
  // data.
  const LineResult r = parse_replay_line(R"({"raw_hex":"00ffA5b6"})");
  ASSERT_TRUE(r.step) << r.error;
  EXPECT_EQ(std::get<RawStep>(*r.step).bytes, (std::vector<std::uint8_t>{0x00, 0xff, 0xa5, 0xb6}));
  // An empty string is a valid step of zero bytes, not a missing value.
  const LineResult empty = parse_replay_line(R"({"raw_hex":""})");
  ASSERT_TRUE(empty.step);
  EXPECT_TRUE(std::get<RawStep>(*empty.step).bytes.empty());
}

TEST(ReplayLine, DisconnectAndSleep) {
  const LineResult d = parse_replay_line(R"({"disconnect":true})");
  ASSERT_TRUE(d.step);
  EXPECT_TRUE(std::holds_alternative<DisconnectStep>(*d.step));
  // Blanks around the JSON object are allowed.
  const LineResult s = parse_replay_line(R"( {"sleep_ms":250} )");
  ASSERT_TRUE(s.step);
  EXPECT_EQ(std::get<SleepStep>(*s.step).milliseconds, 250u);
}

struct MalformedCase {
  const char* line;
  const char* reason_part;  // a piece of the reported reason
};

class MalformedLine : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedLine, IsRefusedWithItsReason) {
  const LineResult r = parse_replay_line(GetParam().line);
  EXPECT_FALSE(r.step);
  // Only a piece of the reason is compared, so the wording can change as long as the property or
  // problem is still named.
  EXPECT_NE(r.error.find(GetParam().reason_part), std::string::npos) << r.error;
}

// Many numbers lie one step past a limit, such as 18446744073709551616 for the timestamp, 32768
// for a box value and 86400001 for the sleep. Unknown names are refused instead of ignored, at the
// top level and inside an object. "alone" marks lines that mix a raw, sleep or disconnect step
// with something else.
INSTANTIATE_TEST_SUITE_P(
    Lines, MalformedLine,
    ::testing::Values(
        MalformedCase{"not json", "not JSON"}, MalformedCase{"[1,2]", "JSON object"},
        MalformedCase{R"({"timestamp":18446744073709551616})", "timestamp"},
        MalformedCase{R"({"timestamp":-1})", "timestamp"},
        MalformedCase{R"({"timestamp":1.5})", "timestamp"},
        MalformedCase{R"({"timestamp":"1"})", "timestamp"},
        MalformedCase{R"({"frac":2147483648})", "frac"},
        MalformedCase{R"({"frac":-2147483649})", "frac"},
        MalformedCase{R"({"objects":{}})", "objects"},
        MalformedCase{R"({"objects":[1]})", "not an object"},
        MalformedCase{R"({"objects":[{"velocity":[2147483648,0]}]})", "velocity[0]"},
        MalformedCase{R"({"objects":[{"velocity":[0]}]})", "velocity"},
        MalformedCase{R"({"objects":[{"box":[0,0,0,32768]}]})", "box[3]"},
        MalformedCase{R"({"objects":[{"box":[0,0,-32769,0]}]})", "box[2]"},
        MalformedCase{R"({"objects":[{"box":[0,0,0]}]})", "box"},
        MalformedCase{R"({"objects":[{"speed":[0,0]}]})", "speed"},
        MalformedCase{R"({"colour":1})", "colour"},
        MalformedCase{R"({"raw_hex":"abc"})", "odd"},
        MalformedCase{R"({"raw_hex":"zz"})", "hex digit"},
        MalformedCase{R"({"raw_hex":12})", "string"},
        MalformedCase{R"({"raw_hex":"00","timestamp":1})", "alone"},
        MalformedCase{R"({"disconnect":false})", "true"},
        MalformedCase{R"({"disconnect":1})", "true"},
        MalformedCase{R"({"sleep_ms":-1})", "sleep_ms"},
        MalformedCase{R"({"sleep_ms":86400001})", "sleep_ms"},
        MalformedCase{R"({"sleep_ms":10,"disconnect":true})", "alone"}));

TEST(ReplayFile, EntriesKeepTheirLineNumbersAndBlankLinesAreSkipped) {
  std::istringstream in("{\"sleep_ms\":1}\n\n  \n{\"disconnect\":true}\r\n{\"raw_hex\":\"01\"}");
  const ReplayFile file = parse_replay(in);
  // Lines count from 1, which leaves 0 free to mean that there was no error.
  ASSERT_EQ(file.error_line, 0u) << file.error;
  ASSERT_EQ(file.entries.size(), 3u);
  EXPECT_EQ(file.entries[0].line_number, 1u);
  EXPECT_EQ(file.entries[1].line_number, 4u);
  EXPECT_EQ(file.entries[2].line_number, 5u);
}

TEST(ReplayFile, FirstMalformedLineIsReportedAndNothingKept) {
  std::istringstream in("{\"sleep_ms\":1}\n\n{\"sleep_ms\":1}\n{\"frac\":99999999999}\n{oops\n");
  const ReplayFile file = parse_replay(in);
  EXPECT_EQ(file.error_line, 4u);
  EXPECT_NE(file.error.find("frac"), std::string::npos);
  EXPECT_TRUE(file.entries.empty());
}

}  // namespace
}  // namespace video_scene_sim

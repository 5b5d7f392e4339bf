/*
 * Checks how the text of a replay becomes steps, first for single lines and then for whole
 * streams. A line gives either a step, which is a scene, raw bytes, a disconnect or a pause, or an
 * error with its reason. A NUL byte is reported as such, bad JSON comes before faults of content,
 * and those are checked in a fixed order. Over a stream, parse_replay numbers the lines from 1,
 * skips blank ones and, at the first bad line, reports its number and keeps no entries.
 */
#include "replay_format/reader.h"

#include <algorithm>
#include <iterator>
#include <sstream>
#include <streambuf>
#include <string>

#include <gtest/gtest.h>

namespace replay_format {
namespace {

using namespace std::string_literals;

TEST(ReplayLine, SceneWithEveryProperty) {
  const LineResult r = parse_replay_line(
      R"({"timestamp":18446744073709551615,"frac":-5,"objects":[{"velocity":[-2147483648,2147483647],"box":[-32768,32767,0,1]}]})");
  ASSERT_TRUE(r.step) << r.error;
  const auto& scene = std::get<SceneStep>(*r.step).scene;
  EXPECT_EQ(scene.timestamp, std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(scene.frac_bits, -5);
  ASSERT_EQ(scene.objects.size(), 1u);
  // The velocity takes the full int32 range and the box the full int16 range, ends included.
  EXPECT_EQ(scene.objects[0].velocity, (std::array<std::int32_t, 2>{INT32_MIN, INT32_MAX}));
  EXPECT_EQ(scene.objects[0].box, (std::array<std::int16_t, 4>{-32768, 32767, 0, 1}));
}

TEST(ReplayLine, MissingPropertiesAreLeftOut) {
  // An object with neither property is still an object and keeps its place in the list.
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
  // 2^53 + 1 is the first integer that a double cannot hold; read through one it would come back
  // as 9007199254740992.
  const LineResult r = parse_replay_line(R"({"timestamp":9007199254740993,"objects":[]})");
  ASSERT_TRUE(r.step) << r.error;
  EXPECT_EQ(std::get<SceneStep>(*r.step).scene.timestamp, 9007199254740993ULL);
}

TEST(ReplayLine, RawHexKeepsEveryByte) {
  // Digits of either case are taken, also mixed within one byte as in "A5".
  const LineResult r = parse_replay_line(R"({"raw_hex":"00ffA5b6"})");
  ASSERT_TRUE(r.step) << r.error;
  EXPECT_EQ(std::get<RawStep>(*r.step).bytes, (std::vector<std::uint8_t>{0x00, 0xff, 0xa5, 0xb6}));
  // An empty string is a step with no bytes and not a malformed line, so the step must be present.
  const LineResult empty = parse_replay_line(R"({"raw_hex":""})");
  ASSERT_TRUE(empty.step);
  EXPECT_TRUE(std::get<RawStep>(*empty.step).bytes.empty());
}

TEST(ReplayLine, DisconnectAndSleep) {
  const LineResult d = parse_replay_line(R"({"disconnect":true})");
  ASSERT_TRUE(d.step);
  EXPECT_TRUE(std::holds_alternative<DisconnectStep>(*d.step));
  const LineResult s = parse_replay_line(R"( {"sleep_ms":250} )");
  ASSERT_TRUE(s.step);
  EXPECT_EQ(std::get<SleepStep>(*s.step).milliseconds, 250u);
}

struct MalformedCase {
  const char* line;
  const char* reason_part;  // a piece of the reported reason
};

// The type serves the tables below: each entry becomes a test of its own.
class MalformedLine : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedLine, IsRefusedWithItsReason) {
  const LineResult r = parse_replay_line(GetParam().line);
  EXPECT_FALSE(r.step);
  // Looks for a piece of the reason, so the wording around it may change while the named key or
  // index must stay.
  EXPECT_NE(r.error.find(GetParam().reason_part), std::string::npos) << r.error;
}

// The range cases sit one step outside their limits: 2147483648 for int32, 32768 for int16,
// 86400001 for a pause. The index in the message leads to the first bad element, so objects[1] is
// named before the bad box in objects[2]. At the top level timestamp is checked before objects,
// and within an object an unknown key comes first, then velocity, then box. raw_hex, disconnect
// and sleep_ms each refuse company on their line.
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
        MalformedCase{R"({"sleep_ms":10,"disconnect":true})", "alone"},
        MalformedCase{R"({"timestamp":1,"raw_hex":"00"})", "raw_hex must stand alone"},
        // Numbers with a fraction or an exponent are no integers, whatever
        // their value, and neither is one beyond its type.
        MalformedCase{R"({"sleep_ms":1.0})", "sleep_ms"},
        MalformedCase{R"({"sleep_ms":1e2})", "sleep_ms"},
        MalformedCase{R"({"frac":1E0})", "frac"},
        MalformedCase{R"({"timestamp":1.8446744073709552e19})", "timestamp"},
        MalformedCase{R"({"timestamp":-0})", "timestamp"},
        MalformedCase{R"({"frac":-9223372036854775809})", "frac"},
        MalformedCase{R"({"objects":[{"box":[0,0,0,1.5]}]})", "box[3]"},
        MalformedCase{R"({"objects":[{"velocity":[0,-0.0]}]})", "velocity[1]"},
        MalformedCase{R"({"objects":[{"velocity":[[0],0]}]})", "velocity[0]"},
        MalformedCase{R"({"objects":[{"velocity":[0,0,0]}]})", "velocity must be an array of 2"},
        MalformedCase{R"({"objects":[{"box":{}}]})", "box must be an array of 4"},
        MalformedCase{R"({"objects":[{},{},{"box":[0,0,0,99999]}]})", "objects[2]: box[3]"},
        MalformedCase{R"({"objects":[{},7,{"box":[]}]})", "objects[1]: not an object"},
        // The checks keep their order whatever the order of the text.
        MalformedCase{R"({"objects":[{"box":[0],"velocity":[0],"x":1}]})", "objects[0]: unknown key \"x\""},
        MalformedCase{R"({"objects":[{"box":[0],"velocity":[0]}]})", "objects[0]: velocity"},
        MalformedCase{R"({"objects":7,"frac":"x","timestamp":-1})", "timestamp"},
        MalformedCase{R"({"objects":7,"colour":1})", "unknown key \"colour\""}));

// Text that is no JSON, or JSON the old reader refused, makes the line
// malformed as such, even where a check of its content would fail first.
class NotJsonLine : public ::testing::TestWithParam<const char*> {};

TEST_P(NotJsonLine, IsRefusedAsNotJson) {
  const LineResult r = parse_replay_line(GetParam());
  EXPECT_FALSE(r.step);
  // rfind with position 0 can match at the very start alone, so this tests the prefix and not
  // whether the words occur somewhere.
  EXPECT_EQ(r.error.rfind("not JSON: ", 0), 0u) << r.error;
}

// Several entries have a second fault that must not win: {"colour":1, has an unknown key but is
// also cut off, and [7 8] holds no objects but also lacks a comma. Repeated keys count as bad JSON
// at each depth tried here, even with equal values or below an unknown key. The same goes for text
// after the closing brace, half a surrogate pair, a raw control character and a byte order mark.
INSTANTIATE_TEST_SUITE_P(
    Lines, NotJsonLine,
    ::testing::Values("{", R"({"sleep_ms":1,})", R"({"sleep_ms" 1})", "{sleep_ms:1}",
                      R"({"sleep_ms":01})", R"({"sleep_ms":1.})", R"({"sleep_ms":-})",
                      R"({"sleep_ms":1e})", R"({"sleep_ms":+1})", R"({"disconnect":tru})",
                      R"({"raw_hex":"00)", "{\"raw_hex\":\"\x01\"}", R"({"raw_hex":"\x"})",
                      R"({"raw_hex":"\ud800"})", R"({"raw_hex":"\udc00"})",
                      R"({"sleep_ms":1,"sleep_ms":1})",
                      R"({"objects":[{"box":[1,2,3,4],"box":[1,2,3,4]}]})",
                      R"({"colour":{"a":1,"a":2}})", R"({"sleep_ms":1} {})",
                      R"({"sleep_ms":1}])", R"({"colour":1,)", R"({"objects":[7 8]})",
                      "\xEF\xBB\xBF{\"sleep_ms\":1}", "{'sleep_ms':1}",
                      "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["));

TEST(ReplayLine, EscapedKeysAndWhiteSpaceAreJson) {
  const LineResult r = parse_replay_line(" {\"sle\\u0065p_ms\" :\t7 }\r");
  ASSERT_TRUE(r.step) << r.error;
  EXPECT_EQ(std::get<SleepStep>(*r.step).milliseconds, 7u);
}

TEST(ReplayLine, ALineOfManyObjectsKeepsEachOneInOrder) {
  std::string line = R"({"frac":15,"objects":[)";
  constexpr int kObjects = 20000;
  for (int i = 0; i < kObjects; ++i) {
    if (i > 0) line += ',';
    // The remainder keeps the box within int16. For i = 0 the negated numbers print as plain 0,
    // because an int has no negative zero.
    line += R"({"velocity":[)" + std::to_string(i) + "," + std::to_string(-i) + R"(],"box":[)" +
            std::to_string(i % 32768) + ",1,2," + std::to_string(-(i % 32768)) + "]}";
  }
  line += "]}";
  const LineResult r = parse_replay_line(line);
  ASSERT_TRUE(r.step) << r.error;
  const auto& objects = std::get<SceneStep>(*r.step).scene.objects;
  ASSERT_EQ(objects.size(), static_cast<std::size_t>(kObjects));
  EXPECT_EQ(objects[12345].velocity, (std::array<std::int32_t, 2>{12345, -12345}));
  EXPECT_EQ(objects[19999].box, (std::array<std::int16_t, 4>{19999, 1, 2, -19999}));
}

TEST(ReplayLine, ASceneTooLargeForOneMessageIsMalformed) {
  // Each such object takes 26 bytes of a message: 8 MiB hold 322,638 of them.
  std::string objects;
  // The comma is part of the piece, so it can be repeated as it is; the one left at the end is
  // taken off below.
  const std::string one = R"({"velocity":[0,0],"box":[0,0,0,0]},)";
  // 322,638 objects take 8,388,588 bytes, 20 short of 8 MiB. One more brings them to 8,388,614,
  // which is 6 too many.
  for (int i = 0; i < 322639; ++i) objects += one;
  objects.pop_back();
  const LineResult too_large = parse_replay_line(R"({"objects":[)" + objects + "]}");
  EXPECT_FALSE(too_large.step);
  EXPECT_EQ(too_large.error, "scene too large for one message");
  // Takes off the last object together with the comma before it. The piece's own comma makes up
  // for the one already removed, so the list stays valid JSON with 322,638 objects.
  objects.resize(objects.size() - one.size());
  const LineResult fits = parse_replay_line(R"({"objects":[)" + objects + "]}");
  EXPECT_TRUE(fits.step) << fits.error;
}

TEST(ReplayFile, EntriesKeepTheirLineNumbersAndBlankLinesAreSkipped) {
  std::istringstream in("{\"sleep_ms\":1}\n\n  \n{\"disconnect\":true}\r\n{\"raw_hex\":\"01\"}");
  const ReplayFile file = parse_replay(in);
  // Lines count from 1, which leaves 0 free to mean that no line was refused.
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

// The JSON library takes a NUL byte for the end of its input: a line holding
// one would be read up to it alone.
TEST(ReplayLine, ANulByteIsRefusedWithItsColumn) {
  // The s suffix matters: a string made from a plain literal would end at the first NUL. Columns
  // count from 1, so the NUL after the 14 characters of {"sleep_ms":1} stands at 15. The first
  // case has nothing before it and the third has it inside a string.
  const struct {
    std::string line;
    std::size_t column;
  } cases[] = {
      {"\0"s, 1},
      {"{\"sleep_ms\":1}\0{\"x\":1}"s, 15},
      {"{\"raw_hex\":\"00\0\"}"s, 15},
      {"{\"objects\":[]\0"s, 14},
  };
  for (const auto& c : cases) {
    const LineResult r = parse_replay_line(c.line);
    EXPECT_FALSE(r.step) << c.column;
    EXPECT_EQ(r.error, "a NUL byte at column " + std::to_string(c.column));
  }
}

TEST(ReplayFile, ANulByteStopsTheReadingAtItsLine) {
  std::istringstream in("{\"sleep_ms\":1}\n{\"sleep_ms\":2}\0\n{\"sleep_ms\":3}\n"s);
  const ReplayFile file = parse_replay(in);
  EXPECT_EQ(file.error_line, 2u);
  EXPECT_EQ(file.error, "a NUL byte at column 15");
  EXPECT_TRUE(file.entries.empty());
}

// A file of blanks without a line feed, as a device or FIFO might give
// without end: the line is refused at its limit, having held no more.
class EndlessBlanks : public std::streambuf {
 protected:
  // Points the read area at the same block again each time it is used up and never reports an end,
  // so the limit on a line's length is what ends the reading.
  int_type underflow() override {
    setg(blanks_, blanks_, blanks_ + sizeof blanks_);
    return ' ';
  }

 private:
  char blanks_[65536] = {};

 public:
  // The array starts out as zeros, which would be refused as NUL bytes instead of testing the
  // length.
  EndlessBlanks() { std::fill(std::begin(blanks_), std::end(blanks_), ' '); }
};

TEST(ReplayFile, ALineBeyondTheLimitIsRefusedAndNotReadOn) {
  EXPECT_EQ(kMaxReplayLineBytes, 64u << 20);
  EndlessBlanks blanks;
  std::istream in(&blanks);
  // A limit of 1 MiB is passed so that the test need not read the full 64 MiB.
  const ReplayFile file = parse_replay(in, 1u << 20);
  EXPECT_EQ(file.error_line, 1u);
  EXPECT_EQ(file.error, "longer than 1 MiB");
  // At the limit a line is read, one byte beyond it is not.
  const std::string longest = "{\"sleep_ms\":9}  ";
  std::istringstream within("{}\n" + longest + "\n");
  const ReplayFile read = parse_replay(within, longest.size());
  ASSERT_EQ(read.error_line, 0u) << read.error;
  // {} is a scene without properties and counts as an entry, unlike a blank line.
  EXPECT_EQ(read.entries.size(), 2u);
  std::istringstream beyond("{}\n" + longest + " \n");
  const ReplayFile refused = parse_replay(beyond, longest.size());
  EXPECT_EQ(refused.error_line, 2u);
  // A limit that is no whole number of MiB is given in bytes.
  EXPECT_EQ(refused.error, "longer than 16 bytes");
}

}  // namespace
}  // namespace replay_format

/*
 * Checks the text of each kind of replay line, first against the exact characters and then by
 * giving it to the reader that will take it. A table of scenes serves both directions. The
 * streaming writer is also compared with a line built from std::to_string over several hundred
 * thousand objects, which reaches every int16 value and the edges of each digit count of int32.
 */
#include "replay_format/line_writer.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "replay_format/reader.h"

namespace replay_format {
namespace {

// One scene and the exact line it must give. A case added to the table is tested in writing and in
// reading back.
struct SceneCase {
  const char* name;
  Scene scene;
  const char* line;
};

// A nullopt leaves its property out of the line, while an empty list of objects is still written
// as "objects":[]. 9007199254740993 is 2^53 + 1, which a double cannot hold: a detour through one
// would give a last digit of 2.
const SceneCase kSceneCases[] = {
    {"every property",
     {1000, 15, {{{{16384, -16384}}, {{-16384, 16384, 2, 3}}}}},
     R"({"timestamp":1000,"frac":15,"objects":[{"velocity":[16384,-16384],"box":[-16384,16384,2,3]}]})"},
    {"extremes of every type",
     {std::numeric_limits<std::uint64_t>::max(),
      std::numeric_limits<std::int32_t>::min(),
      {{{{std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()}},
        {{-32768, 32767, -1, 0}}}}},
     R"({"timestamp":18446744073709551615,"frac":-2147483648,"objects":[{"velocity":[-2147483648,2147483647],"box":[-32768,32767,-1,0]}]})"},
    {"above the doubles' exact integers", {9007199254740993u, 0, {}},
     R"({"timestamp":9007199254740993,"frac":0,"objects":[]})"},
    {"missing properties left out",
     {std::nullopt, std::nullopt, {{std::nullopt, {{1, 2, 3, 4}}}, {{{5, 6}}, std::nullopt}, {}}},
     R"({"objects":[{"box":[1,2,3,4]},{"velocity":[5,6]},{}]})"},
    {"no timestamp", {std::nullopt, 12, {}}, R"({"frac":12,"objects":[]})"},
    {"no fraction bits", {7, std::nullopt, {}}, R"({"timestamp":7,"objects":[]})"},
};

TEST(SceneLine, WritesTheFormatExactly) {
  for (const auto& c : kSceneCases) {
    EXPECT_EQ(scene_line(c.scene), c.line) << c.name;
  }
}

// Every integer's digits, whatever their count and sign, across the writer's
// gathering of objects in its own buffer: the line of every int16 as a box
// and of every length of int32 as a velocity, against std::to_string's.
TEST(SceneLine, WritesEveryIntegerAsToStringDoes) {
  std::vector<std::int32_t> velocities;
  for (std::int32_t v = -200000; v <= 200000; ++v) velocities.push_back(v);
  // The loop takes the powers 1 to 1,000,000,000 and their neighbours, where the number of digits
  // changes. The counter has 64 bits because the last multiplication gives 10,000,000,000, which
  // int32 could not hold.
  for (std::int64_t power = 1; power <= std::numeric_limits<std::int32_t>::max(); power *= 10) {
    for (std::int64_t v : {power - 1, power, power + 1, -power + 1, -power, -power - 1}) {
      velocities.push_back(static_cast<std::int32_t>(v));
    }
  }
  velocities.push_back(std::numeric_limits<std::int32_t>::max());
  velocities.push_back(std::numeric_limits<std::int32_t>::min());

  // The text already in the string must survive, as the writer appends to it.
  std::string line = "kept ";
  std::string expected = line + "{\"objects\":[";
  SceneLineWriter writer(line, std::nullopt, std::nullopt);
  for (std::size_t i = 0; i < velocities.size(); ++i) {
    // Counts through the int16 range and starts again: i = 0 gives -32768, i = 65535 gives 32767,
    // i = 65536 gives -32768. There are more than 400,000 velocities, so each value occurs.
    const auto b = static_cast<std::int16_t>(static_cast<int>(i % 65536) - 32768);
    // Dividing by -3 gives a second number of the other sign and often of another length: -200000
    // becomes 66666. It cannot overflow, even for the smallest int32.
    writer.object({{velocities[i], velocities[i] / -3}}, {{b, b, b, b}});
    const std::string box = std::to_string(b);
    expected += (i > 0 ? ",{\"velocity\":[" : "{\"velocity\":[") + std::to_string(velocities[i]) +
                "," + std::to_string(velocities[i] / -3) + "],\"box\":[" + box + "," + box + "," +
                box + "," + box + "]}";
  }
  // The line is compared after finish() and not before, since objects may still be waiting in the
  // writer's buffer and the closing brackets are missing.
  writer.finish();
  expected += "]}";
  // Some 20 MB: only where they part is shown.
  const std::size_t at = static_cast<std::size_t>(
      std::mismatch(line.begin(), line.end(), expected.begin(), expected.end()).first -
      line.begin());
  // mismatch stops at the end of the shorter text, so both sizes must be reached; one alone would
  // let a line that was cut short pass.
  EXPECT_TRUE(at == line.size() && at == expected.size())
      << "at " << at << ": " << line.substr(at, 60) << "\n instead of " << expected.substr(at, 60);
}

// The line read by video-scene-sim's own reader holds the very integers.
TEST(SceneLine, ReadsBackToTheSameIntegers) {
  for (const auto& c : kSceneCases) {
    SCOPED_TRACE(c.name);
    const LineResult read = parse_replay_line(scene_line(c.scene));
    ASSERT_TRUE(read.step) << read.error;
    // get_if gives null for another kind of step, which the assertion turns into a plain failure.
    const auto* step = std::get_if<SceneStep>(&*read.step);
    ASSERT_NE(step, nullptr);
    // These are optionals, so a property that was left out must come back absent and not as 0.
    EXPECT_EQ(step->scene.timestamp, c.scene.timestamp);
    EXPECT_EQ(step->scene.frac_bits, c.scene.frac);
    ASSERT_EQ(step->scene.objects.size(), c.scene.objects.size());
    for (std::size_t i = 0; i < c.scene.objects.size(); ++i) {
      EXPECT_EQ(step->scene.objects[i].velocity, c.scene.objects[i].velocity) << "object " << i;
      EXPECT_EQ(step->scene.objects[i].box, c.scene.objects[i].box) << "object " << i;
    }
  }
}

TEST(RawLine, EveryByteInLowerCaseHex) {
  // 0x00 and 0x0f check that a small byte keeps its leading zero, without which the digits would
  // no longer pair up.
  const std::vector<std::uint8_t> bytes = {0x00, 0x0f, 0xa5, 0xff, 0x56};
  const std::string line = raw_line(bytes.data(), bytes.size());
  EXPECT_EQ(line, R"({"raw_hex":"000fa5ff56"})");
  const LineResult read = parse_replay_line(line);
  ASSERT_TRUE(read.step) << read.error;
  EXPECT_EQ(std::get<RawStep>(*read.step).bytes, bytes);
  // No bytes are a valid message: a null pointer is fine with a length of 0.
  EXPECT_EQ(raw_line(nullptr, 0), R"({"raw_hex":""})");
}

TEST(OtherLines, DisconnectAndPause) {
  EXPECT_EQ(disconnect_line(), R"({"disconnect":true})");
  EXPECT_EQ(sleep_line(0), R"({"sleep_ms":0})");
  // 86,400,000 ms are 24 hours.
  EXPECT_EQ(sleep_line(kMaxSleepMs), R"({"sleep_ms":86400000})");
  const LineResult disconnect = parse_replay_line(disconnect_line());
  ASSERT_TRUE(disconnect.step) << disconnect.error;
  EXPECT_TRUE(std::holds_alternative<DisconnectStep>(*disconnect.step));
  const LineResult pause = parse_replay_line(sleep_line(kMaxSleepMs));
  ASSERT_TRUE(pause.step) << pause.error << ": the longest pause a line may hold";
  EXPECT_EQ(std::get<SleepStep>(*pause.step).milliseconds, 86400000u);
}

}  // namespace
}  // namespace replay_format

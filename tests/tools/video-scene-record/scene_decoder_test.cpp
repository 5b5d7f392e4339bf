/*
 * Feeds encoded messages to append_scene_line and compares the JSON line it adds with the expected
 * replay line. Apart from one direct call, the tests go through decode, which starts from a line
 * that already holds text, so they also check that success appends and failure changes nothing.
 * The messages are literal bytes, output of scene_writer, or bytes that form no scene.
 */
#include "scene_decoder.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scene/scene_writer.h"

namespace video_scene_record {
namespace {

// The message's line, or nothing when it is none.
std::optional<std::string> decode(const std::vector<std::uint8_t>& bytes) {
  const scene_area_t area{bytes.data(), bytes.size()};
  std::string line = "kept";
  if (!append_scene_line(line, area)) {
    EXPECT_EQ(line, "kept") << "a message that is no scene leaves the line as it was";
    return std::nullopt;
  }
  EXPECT_EQ(line.substr(0, 4), "kept") << "appended";
  return line.substr(4);
}

// The example of the format's description, byte for byte: the integers are
// little-endian whatever the machine.
TEST(SceneDecoder, TheFormatsExample) {
  const std::vector<std::uint8_t> bytes = {
      0x56, 0x53, 0x43, 0x4e, 0x01, 0x00, 0x02, 0x00,                          //
      0x00, 0x00, 0x08, 0x00, 0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01,  //
      0x0d, 0x00, 0x04, 0x00, 0xf1, 0xff, 0xff, 0xff,                          //
      0x01, 0x00, 0x00, 0x00,                                                  //
      0x02, 0x00,                                                              //
      0x07, 0x00, 0x08, 0x00, 0xfd, 0xff, 0xff, 0xff, 0x05, 0x00, 0x00, 0x00,  //
      0x05, 0x00, 0x08, 0x00, 0x00, 0x80, 0xff, 0x7f, 0x01, 0x00, 0xfe, 0xff};
  // Both sides are literals, so a mistake shared by scene_writer and the decoder would still show
  // here.
  EXPECT_EQ(decode(bytes),
            R"({"timestamp":72623859790382856,"frac":-15,"objects":[{"velocity":[-3,5],"box":[-32768,32767,1,-2]}]})");
}

TEST(SceneDecoder, EveryPropertyAsSentAndTheMissingOnesLeftOut) {
  scene_writer::Scene sent;
  sent.timestamp = std::numeric_limits<std::uint64_t>::max();
  sent.frac_bits = std::numeric_limits<std::int32_t>::min();
  // The four objects cover each mix of velocity and box, present or missing, and the numbers reach
  // the ends of their types.
  sent.objects = {
      {std::array<std::int32_t, 2>{std::numeric_limits<std::int32_t>::min(), 2147483647},
       std::array<std::int16_t, 4>{-32768, 32767, 0, -1}},
      {std::nullopt, std::array<std::int16_t, 4>{1, 2, 3, 4}},
      {std::array<std::int32_t, 2>{5, -6}, std::nullopt},
      {std::nullopt, std::nullopt},
  };
  replay_format::Scene expected{sent.timestamp, sent.frac_bits, {}};
  // The same values also go through replay_format, so the decoder's line must match that format's
  // own text, property order included.
  for (const auto& object : sent.objects) expected.objects.push_back({object.velocity, object.box});
  EXPECT_EQ(decode(scene_writer::encode(sent)), replay_format::scene_line(expected));

  // The objects list is written even when empty, while an unset timestamp and frac are left out.
  EXPECT_EQ(decode(scene_writer::encode(scene_writer::Scene{})), R"({"objects":[]})");
}

TEST(SceneDecoder, WhatTheLibraryCannotReadIsNoScene) {
  const std::vector<std::vector<std::uint8_t>> unreadable = {
      {},
      {0xde, 0xad, 0xbe, 0xef, 0x00},
      // A valid empty scene with one byte too many.
      {0x56, 0x53, 0x43, 0x4e, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
      // A timestamp of 4 bytes.
      {0x56, 0x53, 0x43, 0x4e, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x04, 0x00, 0x01, 0x02, 0x03,
       0x04, 0x00, 0x00, 0x00, 0x00},
  };
  for (std::size_t i = 0; i < unreadable.size(); ++i) {
    EXPECT_FALSE(decode(unreadable[i])) << "message " << i;
  }
  // An empty vector's data() may or may not be null, so a null pointer with size 0 is tried on its
  // own.
  const scene_area_t empty{nullptr, 0};
  std::string line;
  EXPECT_FALSE(append_scene_line(line, empty));
}

}  // namespace
}  // namespace video_scene_record

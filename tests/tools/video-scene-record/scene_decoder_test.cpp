#include "scene_decoder.h"

#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "scene/scene_writer.h"

namespace video_scene_record {
namespace {

std::optional<replay_lines::Scene> decode(const std::vector<std::uint8_t>& bytes) {
  const scene_area_t area{bytes.data(), bytes.size()};
  return decode_scene(area);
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
  const auto scene = decode(bytes);
  ASSERT_TRUE(scene);
  EXPECT_EQ(scene->timestamp, 0x0102030405060708u);
  EXPECT_EQ(scene->frac, -15);
  ASSERT_EQ(scene->objects.size(), 1u);
  EXPECT_EQ(scene->objects[0].velocity, (std::array<std::int32_t, 2>{-3, 5}));
  EXPECT_EQ(scene->objects[0].box, (std::array<std::int16_t, 4>{-32768, 32767, 1, -2}));
}

TEST(SceneDecoder, EveryPropertyAsSentAndTheMissingOnesLeftOut) {
  scene_writer::Scene sent;
  sent.timestamp = std::numeric_limits<std::uint64_t>::max();
  sent.frac_bits = std::numeric_limits<std::int32_t>::min();
  sent.objects = {
      {std::array<std::int32_t, 2>{std::numeric_limits<std::int32_t>::min(), 2147483647},
       std::array<std::int16_t, 4>{-32768, 32767, 0, -1}},
      {std::nullopt, std::array<std::int16_t, 4>{1, 2, 3, 4}},
      {std::array<std::int32_t, 2>{5, -6}, std::nullopt},
      {std::nullopt, std::nullopt},
  };
  const auto scene = decode(scene_writer::encode(sent));
  ASSERT_TRUE(scene);
  EXPECT_EQ(scene->timestamp, sent.timestamp);
  EXPECT_EQ(scene->frac, sent.frac_bits);
  ASSERT_EQ(scene->objects.size(), sent.objects.size());
  for (std::size_t i = 0; i < sent.objects.size(); ++i) {
    EXPECT_EQ(scene->objects[i].velocity, sent.objects[i].velocity) << "object " << i;
    EXPECT_EQ(scene->objects[i].box, sent.objects[i].box) << "object " << i;
  }

  const auto bare = decode(scene_writer::encode(scene_writer::Scene{}));
  ASSERT_TRUE(bare);
  EXPECT_FALSE(bare->timestamp);
  EXPECT_FALSE(bare->frac);
  EXPECT_TRUE(bare->objects.empty());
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
  const scene_area_t empty{nullptr, 0};
  EXPECT_FALSE(decode_scene(empty));
}

}  // namespace
}  // namespace video_scene_record

/*
 * Pins the byte layout of the two handshake messages, the hello and its acknowledgement, and what
 * their decoders refuse. Each is encoded, compared with literal bytes and decoded again, so a
 * change made to both directions at once still shows. The rest vary the size and the leading
 * magic.
 */
#include "video_scene_wire/handshake.h"

#include <gtest/gtest.h>

namespace video_scene_wire {
namespace {

TEST(Handshake, HelloRoundTripsWithItsLayout) {
  Hello hello;
  hello.channel = 255;
  hello.flags = kWantVelocity | kWantBoundingBox;
  const auto bytes = encode_hello(hello);
  // Twelve bytes: four of magic, two each for version 1 and channel 255, then four for the flags,
  // 1 | 2 = 3, with the low byte first.
  EXPECT_EQ(bytes, (std::vector<std::uint8_t>{'V', 'S', 'S', 'H', 1, 0, 255, 0, 3, 0, 0, 0}));
  const auto back = decode_hello(bytes.data(), bytes.size());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->version, kProtocolVersion);
  EXPECT_EQ(back->channel, 255);
  EXPECT_EQ(back->flags, 3u);
}

TEST(Handshake, AckRoundTripsWithItsLayout) {
  Ack ack;
  ack.status = AckStatus::kWrongChannel;
  const auto bytes = encode_ack(ack);
  // Eight bytes, with the status in the last two; kWrongChannel travels as 1.
  EXPECT_EQ(bytes, (std::vector<std::uint8_t>{'V', 'S', 'S', 'A', 1, 0, 1, 0}));
  const auto back = decode_ack(bytes.data(), bytes.size());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->status, AckStatus::kWrongChannel);
}

// Each decoder reads its fixed size and nothing else: one byte less or more
// is refused, the exact size with the right magic accepted.
TEST(Handshake, EachSizeAtItsEdges) {
  const std::vector<std::uint8_t> hello = encode_hello(Hello{});
  const std::vector<std::uint8_t> ack = encode_ack(Ack{});
  ASSERT_EQ(hello.size(), kHelloSize);
  ASSERT_EQ(ack.size(), kAckSize);
  for (const std::size_t size : {kHelloSize - 1, kHelloSize, kHelloSize + 1}) {
    std::vector<std::uint8_t> bytes = hello;
    // Cuts one byte off, leaves the size alone, or adds a zero, so the magic stays right
    // throughout.
    bytes.resize(size, 0);
    EXPECT_EQ(decode_hello(bytes.data(), bytes.size()).has_value(), size == kHelloSize) << size;
  }
  for (const std::size_t size : {kAckSize - 1, kAckSize, kAckSize + 1}) {
    std::vector<std::uint8_t> bytes = ack;
    bytes.resize(size, 0);
    EXPECT_EQ(decode_ack(bytes.data(), bytes.size()).has_value(), size == kAckSize) << size;
  }
  EXPECT_FALSE(decode_hello(hello.data(), 0));
  EXPECT_FALSE(decode_ack(ack.data(), 0));
}

TEST(Handshake, WrongSizeOrMagicIsRefused) {
  auto hello = encode_hello(Hello{});
  EXPECT_FALSE(decode_hello(hello.data(), hello.size() - 1));
  hello.push_back(0);
  EXPECT_FALSE(decode_hello(hello.data(), hello.size()));
  auto ack = encode_ack(Ack{});
  EXPECT_FALSE(decode_hello(ack.data(), ack.size()));
  // The size is still right, so only the magic can cause this refusal.
  ack[0] = 'X';
  EXPECT_FALSE(decode_ack(ack.data(), ack.size()));
  const auto good_hello = encode_hello(Hello{});
  EXPECT_FALSE(decode_ack(good_hello.data(), good_hello.size()));
}

}  // namespace
}  // namespace video_scene_wire

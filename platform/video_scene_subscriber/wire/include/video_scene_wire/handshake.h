// The first frame each way on a connection: the subscriber's hello and the
// provider's answer.
#ifndef VIDEO_SCENE_WIRE_HANDSHAKE_H
#define VIDEO_SCENE_WIRE_HANDSHAKE_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace video_scene_wire {

constexpr std::uint16_t kProtocolVersion = 1;
constexpr std::size_t kHelloSize = 12;
constexpr std::size_t kAckSize = 8;

// Hello flags: what the subscriber wants its messages to carry.
constexpr std::uint32_t kWantVelocity = 1u << 0;
constexpr std::uint32_t kWantBoundingBox = 1u << 1;
// Every other bit is reserved: 0 in a hello of this version, and a hello with
// one of them set is malformed.
constexpr std::uint32_t kKnownHelloFlags = kWantVelocity | kWantBoundingBox;

struct Hello {
  std::uint16_t version = kProtocolVersion;
  std::uint16_t channel = 0;
  std::uint32_t flags = 0;
};

enum class AckStatus : std::uint16_t {
  kAccepted = 0,
  kWrongChannel = 1,
  kUnsupportedVersion = 2,
  kMalformedHello = 3,
};

struct Ack {
  std::uint16_t version = kProtocolVersion;
  AckStatus status = AckStatus::kAccepted;
};

std::vector<std::uint8_t> encode_hello(const Hello& hello);
// Empty unless the payload is exactly a hello (size and magic).
std::optional<Hello> decode_hello(const std::uint8_t* data, std::size_t size);

std::vector<std::uint8_t> encode_ack(const Ack& ack);
// Empty unless the payload is exactly an ack; an unknown status is kept as
// its number.
std::optional<Ack> decode_ack(const std::uint8_t* data, std::size_t size);

}  // namespace video_scene_wire

#endif  // VIDEO_SCENE_WIRE_HANDSHAKE_H

/*
 * Turns the handshake structs into fixed-size payloads and back, field by field, so that struct
 * padding never reaches the wire. The decoders check only size and magic; judging version, flags
 * and status is left to the caller.
 */
#include "video_scene_wire/handshake.h"

#include <cstring>

#include "platform_common/little_endian.h"

namespace video_scene_wire {

namespace {
constexpr std::uint8_t kHelloMagic[4] = {'V', 'S', 'S', 'H'};
constexpr std::uint8_t kAckMagic[4] = {'V', 'S', 'S', 'A'};
}  // namespace

std::vector<std::uint8_t> encode_hello(const Hello& hello) {
  std::vector<std::uint8_t> out(kHelloMagic, kHelloMagic + 4);
  little_endian::put_u16(out, hello.version);
  little_endian::put_u16(out, hello.channel);
  little_endian::put_u32(out, hello.flags);
  return out;
}

std::optional<Hello> decode_hello(const std::uint8_t* data, std::size_t size) {
  // Size is tested first, which keeps memcmp and the reads below inside the payload: 4 + 2 + 2 + 4
  // = 12 bytes.
  if (size != kHelloSize || std::memcmp(data, kHelloMagic, 4) != 0) return std::nullopt;
  Hello hello;
  hello.version = little_endian::get_u16(data + 4);
  hello.channel = little_endian::get_u16(data + 6);
  hello.flags = little_endian::get_u32(data + 8);
  return hello;
}

std::vector<std::uint8_t> encode_ack(const Ack& ack) {
  std::vector<std::uint8_t> out(kAckMagic, kAckMagic + 4);
  little_endian::put_u16(out, ack.version);
  little_endian::put_u16(out, static_cast<std::uint16_t>(ack.status));
  return out;
}

std::optional<Ack> decode_ack(const std::uint8_t* data, std::size_t size) {
  if (size != kAckSize || std::memcmp(data, kAckMagic, 4) != 0) return std::nullopt;
  Ack ack;
  ack.version = little_endian::get_u16(data + 4);
  // The enum's underlying type is fixed, so a number without an enumerator, such as 9, survives
  // the cast.
  ack.status = static_cast<AckStatus>(little_endian::get_u16(data + 6));
  return ack;
}

}  // namespace video_scene_wire

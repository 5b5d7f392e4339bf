// Arbitrary bytes through the frame reader, received in pieces of arbitrary
// sizes, checked against a reading of the whole stream at once; every frame
// also goes through the handshake decoders.
//
// Input: byte 0 picks the size cap (bit 7: the real one, else a small one so
// that oversized frames are common) and seeds the piece sizes; the rest is
// the stream.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "video_scene_wire/frame.h"
#include "video_scene_wire/frame_reader.h"
#include "video_scene_wire/handshake.h"

namespace {

namespace wire = video_scene_wire;

struct Reading {
  std::vector<std::vector<std::uint8_t>> frames;
  bool oversized = false;
  bool cut_short = false;
};

// The plain reading the reader must agree with.
Reading read_whole(const std::uint8_t* data, std::size_t size, std::uint32_t cap) {
  Reading r;
  std::size_t at = 0;
  while (size - at >= wire::kFrameHeaderSize) {
    const std::uint32_t length = static_cast<std::uint32_t>(data[at]) |
                                 (static_cast<std::uint32_t>(data[at + 1]) << 8) |
                                 (static_cast<std::uint32_t>(data[at + 2]) << 16) |
                                 (static_cast<std::uint32_t>(data[at + 3]) << 24);
    if (length > cap) {
      r.oversized = true;
      return r;
    }
    if (size - at - wire::kFrameHeaderSize < length) break;
    const std::uint8_t* payload = data + at + wire::kFrameHeaderSize;
    r.frames.emplace_back(payload, payload + length);
    at += wire::kFrameHeaderSize + length;
  }
  r.cut_short = at < size;
  return r;
}

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t control = data[0];
  const std::uint32_t cap = (control & 0x80) != 0 ? wire::kMaxFramePayload : 64;
  const std::uint8_t* stream = data + 1;
  const std::size_t length = size - 1;
  const Reading expected = read_whole(stream, length, cap);

  wire::FrameReader reader(cap);
  Reading got;
  std::uint32_t piece_seed = control | 1u;
  std::size_t at = 0;
  while (at < length && !got.oversized) {
    piece_seed = piece_seed * 1103515245u + 12345u;
    const std::size_t piece = std::min<std::size_t>(1 + (piece_seed >> 16) % 97, length - at);
    reader.append(stream + at, piece);
    at += piece;
    wire::FrameReader::View view;
    for (;;) {
      const auto result = reader.next(view);
      if (result == wire::FrameReader::Result::kOversized) {
        got.oversized = true;
        break;
      }
      if (result == wire::FrameReader::Result::kNeedMore) break;
      check(view.size <= cap);
      got.frames.emplace_back(view.data, view.data + view.size);
      (void)wire::decode_hello(view.data, view.size);
      (void)wire::decode_ack(view.data, view.size);
    }
  }
  if (!got.oversized) got.cut_short = reader.mid_frame();

  check(got.oversized == expected.oversized);
  check(got.frames == expected.frames);
  if (!expected.oversized) check(got.cut_short == expected.cut_short);
  return 0;
}

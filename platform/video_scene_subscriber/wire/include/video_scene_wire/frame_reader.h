// Cuts a byte stream, received in pieces of any size, into frames.
#ifndef VIDEO_SCENE_WIRE_FRAME_READER_H
#define VIDEO_SCENE_WIRE_FRAME_READER_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "video_scene_wire/frame.h"

namespace video_scene_wire {

class FrameReader {
 public:
  enum class Result { kFrame, kNeedMore, kOversized };

  struct View {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
  };

  explicit FrameReader(std::uint32_t max_payload = kMaxFramePayload);

  void append(const std::uint8_t* data, std::size_t size);

  // kFrame: `frame` shows the next payload, valid until the next call of any
  // member. kOversized: the next header announces more than the cap; the
  // stream cannot be resynchronised, so every later call says the same.
  Result next(View& frame);

  // Bytes received that do not yet make a whole frame: an end of stream now
  // cuts a frame short.
  bool mid_frame() const { return buffer_.size() > consumed_; }

 private:
  std::uint32_t max_payload_;
  std::vector<std::uint8_t> buffer_;
  std::size_t consumed_ = 0;  // bytes of buffer_ already handed out
};

}  // namespace video_scene_wire

#endif  // VIDEO_SCENE_WIRE_FRAME_READER_H

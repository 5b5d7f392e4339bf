#include "video_scene_wire/frame_reader.h"

#include "platform_common/little_endian.h"

namespace video_scene_wire {

FrameReader::FrameReader(std::uint32_t max_payload) : max_payload_(max_payload) {}

void FrameReader::append(const std::uint8_t* data, std::size_t size) {
  // Handed-out frames are dropped only here, so that a view stays valid until
  // the next call; compacting once half the buffer is spent keeps appends
  // amortised constant.
  if (consumed_ > 0 && consumed_ >= buffer_.size() / 2) {
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(consumed_));
    consumed_ = 0;
  }
  buffer_.insert(buffer_.end(), data, data + size);
}

FrameReader::Result FrameReader::next(View& frame) {
  const std::size_t available = buffer_.size() - consumed_;
  if (available < kFrameHeaderSize) return Result::kNeedMore;
  const std::uint8_t* header = buffer_.data() + consumed_;
  const std::uint32_t length = little_endian::get_u32(header);
  if (length > max_payload_) return Result::kOversized;
  if (available - kFrameHeaderSize < length) return Result::kNeedMore;
  frame.data = header + kFrameHeaderSize;
  frame.size = length;
  consumed_ += kFrameHeaderSize + length;
  return Result::kFrame;
}

}  // namespace video_scene_wire

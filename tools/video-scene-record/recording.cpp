#include "recording.h"

#include <string>

#include "replay_lines/replay_line.h"
#include "scene_decoder.h"

namespace video_scene_record {

Recording::Recording(replay_lines::LineFile& file, std::optional<std::uint64_t> count,
                     EventWait& wake)
    : lines_(file), count_(count), wake_(wake) {}

bool Recording::writable() const { return !closed_ && !state_.complete && !state_.failed; }

void Recording::on_message(const scene_area_t& message) noexcept {
  // Taken first, so that the time spent reading it is not in its pause.
  const auto arrived = replay_lines::PacedRecording::Clock::now();
  bool wake = false;
  try {
    // Read outside the lock: the message is this call's own.
    const std::optional<replay_lines::Scene> scene = decode_scene(message);
    const std::string line =
        scene ? replay_lines::scene_line(*scene)
              : replay_lines::raw_line(static_cast<const std::uint8_t*>(message.data),
                                       message.data ? message.size : 0);
    std::lock_guard<std::mutex> lock(mutex_);
    if (!writable()) return;
    if (write(line, arrived)) {
      ++state_.messages;
      if (!scene) ++state_.unreadable;
      state_.complete = count_ && state_.messages >= *count_;
    }
    wake = state_.failed || state_.complete;
  } catch (...) {
    // No memory for the line: the recording can no longer be whole.
    std::lock_guard<std::mutex> lock(mutex_);
    state_.failed = true;
    wake = true;
  }
  if (wake) wake_.notify();
}

void Recording::on_disconnect() noexcept {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    state_.lost = true;
    if (writable()) {
      try {
        if (write(replay_lines::disconnect_line(), replay_lines::PacedRecording::Clock::now())) {
          ++state_.disconnects;
        }
      } catch (...) {
        state_.failed = true;  // no memory for the line
      }
    }
  }
  wake_.notify();
}

bool Recording::write(const std::string& line,
                      replay_lines::PacedRecording::Clock::time_point at) noexcept {
  try {
    // Should another thread's line have come in between with a later time,
    // this one adds no pause.
    if (lines_.write(line, at)) return true;
  } catch (...) {
    // No memory for a pause line: as a failed write.
  }
  state_.failed = true;
  return false;
}

Recording::State Recording::state() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return state_;
}

void Recording::rearm() {
  std::lock_guard<std::mutex> lock(mutex_);
  state_.lost = false;
}

void Recording::close() {
  std::lock_guard<std::mutex> lock(mutex_);
  closed_ = true;
}

}  // namespace video_scene_record

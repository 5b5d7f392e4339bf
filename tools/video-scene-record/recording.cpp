#include "recording.h"

#include <string>

#include "replay_format/line_writer.h"
#include "scene_decoder.h"

namespace video_scene_record {

namespace {

// More than a line of thousands of objects needs.
constexpr std::size_t kKeptLineCapacity = 1u << 20;

}  // namespace

Recording::Recording(replay_format::LineFile& file, std::optional<std::uint64_t> count,
                     EventWait& wake, Now now)
    : file_(file), lines_(file), count_(count), wake_(wake), now_(now) {}

bool Recording::writable() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return !closed_ && !state_.complete && !state_.failed;
}

void Recording::on_message(const scene_area_t& message) noexcept {
  // Taken first, so that the time spent reading it is not in its pause.
  const auto arrived = now_();
  bool wake = false;
  try {
    std::lock_guard<std::mutex> writing(write_mutex_);
    if (!writable()) return;
    // Read under the lock, straight into the one line buffer.
    line_.clear();
    const bool scene = append_scene_line(line_, message);
    if (!scene) {
      replay_format::append_raw_line(line_, static_cast<const std::uint8_t*>(message.data),
                                    message.data ? message.size : 0);
    }
    const Written written = write(line_, arrived);
    std::lock_guard<std::mutex> lock(mutex_);
    if (written == Written::yes) {
      ++state_.messages;
      if (!scene) ++state_.unreadable;
      state_.complete = count_ && state_.messages >= *count_;
    }
    state_.failed = state_.failed || written == Written::failed;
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
  const auto at = now_();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    state_.lost = true;
  }
  // At once, also while the line below waits for room.
  wake_.notify();
  try {
    std::lock_guard<std::mutex> writing(write_mutex_);
    if (!writable()) return;
    line_ = replay_format::disconnect_line();
    const Written written = write(line_, at);
    std::lock_guard<std::mutex> lock(mutex_);
    if (written == Written::yes) ++state_.disconnects;
    state_.failed = state_.failed || written == Written::failed;
  } catch (...) {
    std::lock_guard<std::mutex> lock(mutex_);
    state_.failed = true;  // no memory for the line
  }
  wake_.notify();
}

Recording::Written Recording::write(std::string& line,
                                    replay_format::PacedRecording::Clock::time_point at) noexcept {
  try {
    // Should another thread's line have come in between with a later time,
    // this one adds no pause.
    const bool written = lines_.write_in_place(line, at);
    // The buffer is kept for the next line, unless a rare large message left
    // it large.
    if (line.capacity() > kKeptLineCapacity) std::string().swap(line);
    if (written) return Written::yes;
  } catch (...) {
    // No memory for a pause line: as a failed write.
    return Written::failed;
  }
  // Ended at the stop (the main thread sees it and ends), or failed.
  return file_.stopped() ? Written::stopped : Written::failed;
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

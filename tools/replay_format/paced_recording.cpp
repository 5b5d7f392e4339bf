/*
 * Both write methods first bring paused_ms_ up to the line's rounded offset from the first line,
 * then write the line and count it; a failure in either step returns false and leaves the count
 * alone.
 */
#include "replay_format/paced_recording.h"

#include <algorithm>

#include "replay_format/line_writer.h"

namespace replay_format {

bool PacedRecording::write(std::string_view line, Clock::time_point at) {
  if (!write_pauses(at) || !file_.write_line(line)) return false;
  ++lines_;
  return true;
}

bool PacedRecording::write_in_place(std::string& line, Clock::time_point at) {
  if (!write_pauses(at) || !file_.write_line_in_place(line)) return false;
  ++lines_;
  return true;
}

bool PacedRecording::write_pauses(Clock::time_point at) {
  if (!origin_) origin_ = at;
  if (at > *origin_) {
    // Lines at 0, 1.4 and 2.8 ms have offsets of 0, 1 and 3, so the pauses written are 1 and 2.
    const auto since_origin = std::chrono::round<std::chrono::milliseconds>(at - *origin_);
    const auto due = static_cast<std::uint64_t>(since_origin.count());
    // A pause longer than one line may hold is split.
    while (due > paused_ms_) {
      const auto pause = static_cast<std::uint32_t>(
          std::min<std::uint64_t>(due - paused_ms_, kMaxSleepMs));
      if (!file_.write_line(sleep_line(pause))) return false;
      paused_ms_ += pause;
    }
  }
  return true;
}

}  // namespace replay_format

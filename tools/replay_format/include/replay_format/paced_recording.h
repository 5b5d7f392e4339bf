// Lines of a replay file written with the pauses between them: before each
// line, the sleep_ms lines that bring the recording's time to the line's own.
// Times are rounded to whole milliseconds from the first line on, so that
// rounding never adds up over a long recording.
#ifndef REPLAY_FORMAT_PACED_RECORDING_H
#define REPLAY_FORMAT_PACED_RECORDING_H

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "replay_format/line_file.h"

namespace replay_format {

class PacedRecording {
 public:
  using Clock = std::chrono::steady_clock;

  explicit PacedRecording(LineFile& file) : file_(file) {}

  // The pause since the previous line, then `line`, at time `at`. A time
  // before the previous line's adds no pause. False once the file failed.
  bool write(std::string_view line, Clock::time_point at);
  // The same for a line built in the caller's buffer, written without a copy
  // (LineFile::write_line_in_place).
  bool write_in_place(std::string& line, Clock::time_point at);

  std::uint64_t lines_written() const { return lines_; }

 private:
  // The pause lines due before a line at `at`; false once the file failed.
  bool write_pauses(Clock::time_point at);

  LineFile& file_;
  std::optional<Clock::time_point> origin_;  // the first line's time
  std::uint64_t paused_ms_ = 0;               // pauses written so far
  std::uint64_t lines_ = 0;                   // lines other than pauses
};

}  // namespace replay_format

#endif  // REPLAY_FORMAT_PACED_RECORDING_H

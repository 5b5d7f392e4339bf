// The replay file: one scene message, raw message, disconnect or pause per
// line, all read and checked before anything is sent.
#ifndef REPLAY_FORMAT_READER_H
#define REPLAY_FORMAT_READER_H

#include <cstddef>
#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "scene/scene_writer.h"

namespace replay_format {

struct SceneStep {
  scene_writer::Scene scene;
};
struct RawStep {
  std::vector<std::uint8_t> bytes;  // sent as they are
};
struct DisconnectStep {};
struct SleepStep {
  std::uint32_t milliseconds = 0;
};
using ReplayStep = std::variant<SceneStep, RawStep, DisconnectStep, SleepStep>;

struct ReplayEntry {
  std::size_t line_number = 0;
  ReplayStep step;
};

struct LineResult {
  std::optional<ReplayStep> step;
  std::string error;
};

// One line (without its line feed).
LineResult parse_replay_line(std::string_view line);

struct ReplayFile {
  std::vector<ReplayEntry> entries;
  std::size_t error_line = 0;  // 0 when every line was well formed
  std::string error;
};

// The longest line read: four times a raw_hex line of the largest message,
// so that any message the format can hold fits with room for white space.
inline constexpr std::size_t kMaxReplayLineBytes = 64u << 20;

// A replay file's steps one at a time, so that what is held is the longest
// line and the step of the last one, whatever the file's length. Lines
// holding only white space are skipped; the first malformed line (a line
// longer than `max_line_bytes` among them) ends the reading.
class ReplayReader {
 public:
  explicit ReplayReader(std::istream& in, std::size_t max_line_bytes = kMaxReplayLineBytes)
      : in_(in), max_line_bytes_(max_line_bytes) {}

  // The next step; nothing at the end of the file, at a malformed line
  // (error_line() then names it) and when the stream could not be read (it
  // is then bad()).
  std::optional<ReplayEntry> next();

  std::size_t error_line() const { return error_line_; }  // 0 while none was found
  const std::string& error() const { return error_; }
  std::size_t steps() const { return steps_; }  // returned so far

 private:
  std::istream& in_;
  std::size_t max_line_bytes_;
  std::string line_;  // kept between lines for its storage
  std::size_t number_ = 0;
  std::size_t steps_ = 0;
  std::size_t error_line_ = 0;
  std::string error_;
};

// Every step of the file at once, by the reader's rules; the entries are
// empty when a line is malformed.
ReplayFile parse_replay(std::istream& in, std::size_t max_line_bytes = kMaxReplayLineBytes);

}  // namespace replay_format

#endif  // REPLAY_FORMAT_READER_H

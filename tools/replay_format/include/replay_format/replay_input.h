// A replay file read in passes: the first checks every line before anything
// is sent, each later one reads the steps again from the first line to
// where the check ended (lines added since were never checked).
//
// A regular file is read from its descriptor at every pass, line by line:
// what is held is a read buffer, the longest line and the step of the last
// one, whatever the file's length. Anything else (a FIFO, a pipe, a
// terminal, a device) cannot be read twice: it is read once, by the check,
// and its bytes are kept in memory, at most kMaxKeptReplayBytes of them.
#ifndef REPLAY_FORMAT_REPLAY_INPUT_H
#define REPLAY_FORMAT_REPLAY_INPUT_H

#include <cstddef>
#include <istream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "replay_format/reader.h"

namespace replay_format {

// Room for four of the longest lines.
inline constexpr std::size_t kMaxKeptReplayBytes = 256u << 20;

// The file could not be opened; what() is the reason.
class ReplayInputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// How a pass ended.
struct ReplayPass {
  std::size_t error_line = 0;  // the malformed line, 0 when none was
  std::string error;           // why that line is malformed
  std::string read_error;      // why the input could not be read, or empty
  std::size_t steps = 0;       // the steps read

  bool failed() const { return error_line != 0 || !read_error.empty(); }
};

class ReplayInput {
 public:
  // Opens `path`, waiting for a writer when it is a FIFO; throws
  // ReplayInputError when it cannot be read (a directory among them). An
  // input that is no regular file may give `max_kept_bytes` at most.
  explicit ReplayInput(const std::string& path,
                       std::size_t max_kept_bytes = kMaxKeptReplayBytes);
  ~ReplayInput();
  ReplayInput(const ReplayInput&) = delete;
  ReplayInput& operator=(const ReplayInput&) = delete;

  // The first pass: every line read and checked, to the end or to the first
  // malformed one.
  ReplayPass check();
  // A reader of the steps from the first line on, valid until the next
  // restart; after the check only.
  ReplayReader& restart();
  // How the pass of the last restart has gone so far.
  ReplayPass outcome() const;
  // The input cannot be read twice, so its bytes are kept.
  bool kept() const;

 private:
  class Bytes;
  std::unique_ptr<Bytes> bytes_;
  std::istream stream_;
  std::optional<ReplayReader> reader_;
};

}  // namespace replay_format

#endif  // REPLAY_FORMAT_REPLAY_INPUT_H

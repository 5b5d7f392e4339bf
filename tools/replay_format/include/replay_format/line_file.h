// A file of whole lines: each line goes to the kernel with its line feed as
// soon as it is written, so that a run that is killed keeps every line it
// wrote whole. Its waits (a FIFO without a reader, a pipe whose reader
// stopped reading) end at the stop of program_support/stop_signals.h. Not
// thread-safe: one writer at a time.
#ifndef REPLAY_FORMAT_LINE_FILE_H
#define REPLAY_FORMAT_LINE_FILE_H

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace replay_format {

// The stop came while the file waited for a reader (a FIFO): nothing was
// written.
class OpenStopped : public std::runtime_error {
 public:
  explicit OpenStopped(const std::string& path);
};

class LineFile {
 public:
  // Creates the file, or empties the one there; a FIFO is waited for until
  // it has a reader. Throws OpenStopped at the stop, std::runtime_error
  // naming the file and the reason when it cannot.
  // `on_wait` is called before the wait for a reader, when there is one.
  explicit LineFile(const std::string& path, const std::function<void()>& on_wait = {});
  // Closes the file when close() was not called; a failure then goes unseen.
  ~LineFile();
  LineFile(const LineFile&) = delete;
  LineFile& operator=(const LineFile&) = delete;

  // Writes the line and a line feed. False once a write has failed, or the
  // stop came while it waited for room: the line is cut off again where the
  // file allows it (a regular file never waits), and nothing more is
  // written, so that the file ends with its last whole line.
  bool write_line(std::string_view line);
  // The same for a line built in the caller's buffer, without a copy: its
  // line feed is added for the write and taken off again.
  bool write_line_in_place(std::string& line);
  // False when the file could not be closed cleanly (or a write failed).
  bool close();

  bool failed() const { return !error_.empty(); }
  // The writing ended at the stop; not a failure.
  bool stopped() const { return stopped_; }
  // "cannot write PATH: reason", once failed.
  const std::string& error() const { return error_; }
  const std::string& path() const { return path_; }

 private:
  void fail(const char* what, int error_number);
  // `bytes` (a line and its line feed), whole, or false.
  bool write_whole(std::string_view bytes);

  std::string path_;
  int fd_ = -1;
  bool stopped_ = false;
  std::string error_;
  std::string buffer_;  // a short line and its line feed, kept for its storage
};

}  // namespace replay_format

#endif  // REPLAY_FORMAT_LINE_FILE_H

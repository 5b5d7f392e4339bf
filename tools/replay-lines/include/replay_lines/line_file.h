// A file of whole lines: each line goes to the kernel with its line feed as
// soon as it is written, so that a run that is killed keeps every line it
// wrote whole. Not thread-safe: one writer at a time.
#ifndef REPLAY_LINES_LINE_FILE_H
#define REPLAY_LINES_LINE_FILE_H

#include <cstdint>
#include <string>
#include <string_view>

namespace replay_lines {

class LineFile {
 public:
  // Creates the file, or empties the one there. Throws std::runtime_error
  // naming the file and the reason when it cannot.
  explicit LineFile(const std::string& path);
  // Closes the file when close() was not called; a failure then goes unseen.
  ~LineFile();
  LineFile(const LineFile&) = delete;
  LineFile& operator=(const LineFile&) = delete;

  // Writes the line and a line feed. False once a write has failed: the
  // failed line is cut off again where the file allows it, and nothing more
  // is written, so that the file ends with its last whole line.
  bool write_line(std::string_view line);
  // False when the file could not be closed cleanly (or a write failed).
  bool close();

  bool failed() const { return !error_.empty(); }
  // "cannot write PATH: reason", once failed.
  const std::string& error() const { return error_; }
  const std::string& path() const { return path_; }

 private:
  void fail(const char* what, int error_number);

  std::string path_;
  int fd_ = -1;
  std::uint64_t whole_bytes_ = 0;  // the file's length up to its last whole line
  std::string error_;
  std::string buffer_;  // the line and its line feed, kept for its storage
};

}  // namespace replay_lines

#endif  // REPLAY_LINES_LINE_FILE_H

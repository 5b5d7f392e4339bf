/*
 * Writes text lines to a descriptor opened for output, handing each line and its line feed to
 * write_all in one call. Both write methods end in write_whole, which records either a stop or an
 * error text; after that they return false without touching the descriptor. close() gives the
 * final result, and the destructor closes a descriptor that is still open.
 */
#include "replay_format/line_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "program_support/stoppable_io.h"

namespace replay_format {

LineFile::LineFile(const std::string& path, const std::function<void()>& on_wait)
    : path_(path) {
  program_support::OpenResult opened =
      program_support::open_output(path, O_WRONLY | O_CREAT | O_TRUNC, 0666, on_wait);
  if (opened.end == program_support::IoResult::End::stopped) throw OpenStopped(path);
  if (opened.end != program_support::IoResult::End::done) {
    throw std::runtime_error("cannot create " + path + ": " + std::strerror(opened.error));
  }
  fd_ = opened.fd.release();
}

LineFile::~LineFile() {
  if (fd_ >= 0) ::close(fd_);
}

void LineFile::fail(const char* what, int error_number) {
  error_ = std::string(what) + " " + path_ + ": " + std::strerror(error_number);
}

bool LineFile::write_line(std::string_view line) {
  if (failed() || stopped_ || fd_ < 0) return false;
  buffer_.assign(line);
  buffer_.push_back('\n');
  return write_whole(buffer_);
}

bool LineFile::write_line_in_place(std::string& line) {
  if (failed() || stopped_ || fd_ < 0) return false;
  // The line feed is in the caller's string only during the write and is taken off again after a
  // failure too, so the text comes back unchanged.
  line.push_back('\n');
  const bool written = write_whole(line);
  line.pop_back();
  return written;
}

bool LineFile::write_whole(std::string_view bytes) {
  const program_support::IoResult written =
      program_support::write_all(fd_, bytes.data(), bytes.size());
  if (written.end == program_support::IoResult::End::done) return true;
  if (written.end == program_support::IoResult::End::stopped) {
    stopped_ = true;
  } else {
    fail("cannot write", written.error);
  }
  // A regular file lost the part of the line that got in (write_all cut it).
  return false;
}

bool LineFile::close() {
  if (fd_ < 0) return !failed();
  const int fd = fd_;
  // Cleared before the close, so that neither a second call nor the destructor can close a number
  // the system has since given to another file.
  fd_ = -1;
  // The descriptor is gone even when close reports an error; never retried.
  if (::close(fd) != 0 && !failed()) fail("cannot write", errno);
  return !failed();
}

OpenStopped::OpenStopped(const std::string& path)
    : std::runtime_error("stopped while waiting for a reader of " + path) {}

}  // namespace replay_format

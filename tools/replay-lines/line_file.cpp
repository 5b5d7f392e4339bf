#include "replay_lines/line_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace replay_lines {

LineFile::LineFile(const std::string& path) : path_(path) {
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd_ < 0) {
    throw std::runtime_error("cannot create " + path + ": " + std::strerror(errno));
  }
}

LineFile::~LineFile() {
  if (fd_ >= 0) ::close(fd_);
}

void LineFile::fail(const char* what, int error_number) {
  error_ = std::string(what) + " " + path_ + ": " + std::strerror(error_number);
}

bool LineFile::write_line(std::string_view line) {
  if (failed() || fd_ < 0) return false;
  buffer_.assign(line);
  buffer_.push_back('\n');
  std::size_t done = 0;
  while (done < buffer_.size()) {
    const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      fail("cannot write", n < 0 ? errno : ENOSPC);
      // A regular file loses the part of the line that got in; other kinds
      // (a pipe, a device) cannot be cut, and that is fine.
      if (done > 0) {
        const int ignored = ::ftruncate(fd_, static_cast<off_t>(whole_bytes_));
        (void)ignored;
      }
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  whole_bytes_ += buffer_.size();
  return true;
}

bool LineFile::close() {
  if (fd_ < 0) return !failed();
  const int fd = fd_;
  fd_ = -1;
  // The descriptor is gone even when close reports an error; never retried.
  if (::close(fd) != 0 && !failed()) fail("cannot write", errno);
  return !failed();
}

}  // namespace replay_lines

/*
 * Collects what the test's process logs. LogCapture registers a static function as the sink with
 * itself as context, and keeps the records under a mutex. DescriptorCapture points a descriptor at
 * a file in its own temporary directory and holds a duplicate of the old one in saved_ until it is
 * put back; -1 there means nothing is left to restore.
 */
#include "vesk_test/log_capture.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <system_error>

#include "pelorin/host.h"

namespace vesk_test {
namespace {

const char kCaptureFile[] = "captured";

}  // namespace

LogCapture::LogCapture() { Pelorin::set_log_sink(&LogCapture::sink, this); }

LogCapture::~LogCapture() { Pelorin::set_log_sink(nullptr, nullptr); }

void LogCapture::sink(void* context, int level, const char* format, const char* text) {
  auto* self = static_cast<LogCapture*>(context);
  std::lock_guard<std::mutex> lock(self->mutex_);
  self->captured_.push_back({level, format, text});
}

std::vector<LogRecord> LogCapture::records() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return captured_;
}

std::vector<std::string> LogCapture::texts() const {
  std::vector<std::string> result;
  // records() locks and returns a copy; holding the lock here as well would lock the same mutex
  // twice.
  for (const LogRecord& record : records()) result.push_back(record.text);
  return result;
}

void LogCapture::clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  captured_.clear();
}

DescriptorCapture::DescriptorCapture(int fd) : fd_(fd) {
  const std::string path = dir_.file(kCaptureFile);
  const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (file < 0) throw std::system_error(errno, std::generic_category(), "open " + path);
  // What the C library buffered so far belongs to the time before.
  std::fflush(nullptr);
  saved_ = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  if (saved_ < 0 || ::dup2(file, fd_) < 0) {
    // Kept before the cleanup, whose calls may change errno.
    const int error = errno;
    ::close(file);
    restore();
    throw std::system_error(error, std::generic_category(), "dup2");
  }
  ::close(file);
}

DescriptorCapture::~DescriptorCapture() { restore(); }

void DescriptorCapture::restore() {
  if (saved_ < 0) return;
  // Flushed while the descriptor still points at the file, so buffered text is captured too.
  std::fflush(nullptr);
  ::dup2(saved_, fd_);
  ::close(saved_);
  saved_ = -1;
}

std::string DescriptorCapture::finish() {
  // A second call restores nothing and reads the same file again.
  restore();
  std::ifstream file(dir_.file(kCaptureFile), std::ios::binary);
  std::stringstream content;
  content << file.rdbuf();
  return content.str();
}

}  // namespace vesk_test

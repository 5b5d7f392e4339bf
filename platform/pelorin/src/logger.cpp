#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstddef>
#include <cstring>

#include "log_record.h"
#include "log_settings.h"
#include "pelorin/pelorin.h"

namespace {

// The whole record in one write, so that records of several threads never
// interleave; a partial write (a signal, a full pipe) goes on from where it
// stopped.
void write_record(const Pelorin::detail::LogBytes& record) noexcept {
  const char* next = record.bytes.get();
  std::size_t left = record.size;
  while (left > 0) {
    const ssize_t written = ::write(STDERR_FILENO, next, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      return;
    }
    next += written;
    left -= static_cast<std::size_t>(written);
  }
}

// The message this thread is handing to the sink, so that the sink's
// write_log_record of that text writes every byte of it, a NUL byte's
// among them, where the text alone ends at the first NUL.
thread_local const Pelorin::detail::LogBytes* message_in_sink = nullptr;

void emit(int level, const char* format, va_list args) noexcept {
  const Pelorin::detail::LogBytes message =
      Pelorin::detail::format_message(format, args);
  if (!message.bytes) return;
  const Pelorin::detail::SinkBinding sink = Pelorin::detail::current_log_sink();
  if (sink.sink != nullptr) {
    // Restored after, for a sink that logs while it handles a record.
    const Pelorin::detail::LogBytes* outer = message_in_sink;
    message_in_sink = &message;
    try {
      sink.sink(sink.context, level, format, message.bytes.get());
    } catch (...) {
      // A sink that throws loses its record; the caller may be a destructor.
    }
    message_in_sink = outer;
    return;
  }
  write_record(Pelorin::detail::render_record(
      Pelorin::detail::current_log_format(), level, message));
}

}  // namespace

void Pelorin::write_log_record(int level, const char* text) noexcept {
  if (message_in_sink != nullptr && message_in_sink->bytes.get() == text) {
    write_record(Pelorin::detail::render_record(Pelorin::detail::current_log_format(), level,
                                                *message_in_sink));
    return;
  }
  Pelorin::detail::LogBytes message;
  const std::size_t size = std::strlen(text);
  message.bytes.reset(static_cast<char*>(std::malloc(size + 1)));
  if (!message.bytes) return;
  std::memcpy(message.bytes.get(), text, size + 1);
  message.size = size;
  write_record(Pelorin::detail::render_record(
      Pelorin::detail::current_log_format(), level, message));
}

extern "C" void logger(int level, const char* format, ...) {
  const int saved_errno = errno;
  va_list args;
  va_start(args, format);
  emit(level, format, args);
  va_end(args);
  errno = saved_errno;
}

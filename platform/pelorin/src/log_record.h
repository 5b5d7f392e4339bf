// Turning one formatted message into the bytes of one standard-error record.
// Plain malloc'd storage: logging must go on (or drop the record) when memory
// is exhausted, and must never throw.
#ifndef PELORIN_LOG_RECORD_H
#define PELORIN_LOG_RECORD_H

#include <cstdarg>
#include <cstddef>
#include <cstdlib>
#include <memory>

#include "pelorin/host.h"

namespace Pelorin {
namespace detail {

struct FreeDeleter {
  void operator()(char* bytes) const noexcept { std::free(bytes); }
};

struct LogBytes {
  std::unique_ptr<char, FreeDeleter> bytes;
  std::size_t size = 0;
};

// The message, zero-terminated, in full however long. Empty `bytes` when the
// format is unusable or memory ran out.
LogBytes format_message(const char* format, va_list args) noexcept;

// One record: a text line, or a JSON object line keeping every byte of the
// message. Empty `bytes` when memory ran out.
LogBytes render_record(LogFormat format, int level, const LogBytes& message) noexcept;

}  // namespace detail
}  // namespace Pelorin

#endif  // PELORIN_LOG_RECORD_H

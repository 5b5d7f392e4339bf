/*
 * Builds a log record in two steps: format_message expands a printf format into allocated, counted
 * bytes, and render_record wraps them as a text or JSON line. Both renderers measure first,
 * allocate once and then write without bounds checks, so the measuring and writing rules must
 * change together. Null bytes stand for failure and pass from step to step, while an empty message
 * still owns its terminator and gives a record.
 */
#include "log_record.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Pelorin {
namespace detail {
namespace {

char* allocate(std::size_t size) noexcept {
  return static_cast<char*>(std::malloc(size));
}

// Bytes that the JSON form of `byte` takes.
std::size_t json_width(unsigned char byte) noexcept {
  switch (byte) {
    case '"':
    case '\\':
    case '\n':
    case '\r':
    case '\t':
      return 2;
    default:
      return (byte < 0x20 || byte == 0x7f) ? 6 : 1;
  }
}

constexpr char kHex[] = "0123456789abcdef";

char* put_json(char* out, unsigned char byte) noexcept {
  switch (byte) {
    case '"': *out++ = '\\'; *out++ = '"'; return out;
    case '\\': *out++ = '\\'; *out++ = '\\'; return out;
    case '\n': *out++ = '\\'; *out++ = 'n'; return out;
    case '\r': *out++ = '\\'; *out++ = 'r'; return out;
    case '\t': *out++ = '\\'; *out++ = 't'; return out;
    default:
      break;
  }
  if (byte < 0x20 || byte == 0x7f) {
    *out++ = '\\';
    *out++ = 'u';
    *out++ = '0';
    *out++ = '0';
    *out++ = kHex[byte >> 4];
    *out++ = kHex[byte & 0x0f];
    return out;
  }
  // Bytes of 0x80 and above go through as they are: the text is the
  // message's own bytes, whatever its encoding.
  *out++ = static_cast<char>(byte);
  return out;
}

// A control byte other than a line feed or a tab is written as \xHH in a
// text record: a NUL byte, a carriage return or a terminal's escape would
// otherwise hide or rewrite what the reader sees.
bool escaped_in_text(unsigned char byte) noexcept {
  return (byte < 0x20 && byte != '\n' && byte != '\t') || byte == 0x7f;
}

LogBytes render_text(int level, const LogBytes& message) noexcept {
  char prefix[48];
  const int prefix_size =
      std::snprintf(prefix, sizeof prefix, "[pelorin] level %d: ", level);
  if (prefix_size < 0) return {};
  // An empty message has no last byte to look at, so it counts as lacking a line feed and gets
  // one.
  const bool has_line_feed =
      message.size > 0 && message.bytes.get()[message.size - 1] == '\n';
  const unsigned char* text =
      reinterpret_cast<const unsigned char*>(message.bytes.get());
  std::size_t escaped = 0;
  for (std::size_t i = 0; i < message.size; ++i) escaped += escaped_in_text(text[i]) ? 1 : 0;
  // An escaped byte grows from 1 to 4, hence 3 more for each. At level 1, an 'a' and a carriage
  // return need 19 for the prefix + 2 + 3 + 1 for the line feed = 25.
  const std::size_t size = static_cast<std::size_t>(prefix_size) + message.size +
                           3 * escaped + (has_line_feed ? 0 : 1);
  LogBytes record;
  record.bytes.reset(allocate(size + 1));
  if (!record.bytes) return {};
  char* out = record.bytes.get();
  std::memcpy(out, prefix, static_cast<std::size_t>(prefix_size));
  out += prefix_size;
  for (std::size_t i = 0; i < message.size; ++i) {
    if (escaped_in_text(text[i])) {
      *out++ = '\\';
      *out++ = 'x';
      *out++ = kHex[text[i] >> 4];
      *out++ = kHex[text[i] & 0x0f];
    } else {
      *out++ = static_cast<char>(text[i]);
    }
  }
  if (!has_line_feed) *out++ = '\n';
  *out = '\0';
  record.size = size;
  return record;
}

LogBytes render_json(int level, const LogBytes& message) noexcept {
  char prefix[48];
  const int prefix_size =
      std::snprintf(prefix, sizeof prefix, "{\"level\":%d,\"text\":\"", level);
  if (prefix_size < 0) return {};
  static const char kSuffix[] = "\"}\n";
  const unsigned char* text =
      reinterpret_cast<const unsigned char*>(message.bytes.get());
  // sizeof counts the suffix's terminator, so 1 comes off here; the last memcpy still copies it,
  // into the extra byte allocated.
  std::size_t size = static_cast<std::size_t>(prefix_size) + sizeof kSuffix - 1;
  for (std::size_t i = 0; i < message.size; ++i) size += json_width(text[i]);
  LogBytes record;
  record.bytes.reset(allocate(size + 1));
  if (!record.bytes) return {};
  char* out = record.bytes.get();
  std::memcpy(out, prefix, static_cast<std::size_t>(prefix_size));
  out += prefix_size;
  for (std::size_t i = 0; i < message.size; ++i) out = put_json(out, text[i]);
  std::memcpy(out, kSuffix, sizeof kSuffix);
  record.size = size;
  return record;
}

}  // namespace

LogBytes format_message(const char* format, va_list args) noexcept {
  if (format == nullptr) return {};
  char first_try[512];
  va_list attempt;
  // vsnprintf uses up the list it is given, so each pass gets its own copy.
  va_copy(attempt, args);
  const int needed = std::vsnprintf(first_try, sizeof first_try, format, attempt);
  va_end(attempt);
  if (needed < 0) return {};
  const std::size_t size = static_cast<std::size_t>(needed);
  LogBytes message;
  message.bytes.reset(allocate(size + 1));
  if (!message.bytes) return {};
  // The count leaves out the terminator: 511 characters fit the first buffer whole, 512 need the
  // second pass. Copying by size keeps a NUL byte that %c put in the text.
  if (size < sizeof first_try) {
    std::memcpy(message.bytes.get(), first_try, size + 1);
  } else {
    va_list again;
    va_copy(again, args);
    const int written = std::vsnprintf(message.bytes.get(), size + 1, format, again);
    va_end(again);
    // A failure or a different length, as when an argument changed between the passes, drops the
    // message.
    if (written != needed) return {};
  }
  message.size = size;
  return message;
}

LogBytes render_record(LogFormat format, int level, const LogBytes& message) noexcept {
  if (!message.bytes) return {};
  return format == LogFormat::json ? render_json(level, message)
                                   : render_text(level, message);
}

}  // namespace detail
}  // namespace Pelorin

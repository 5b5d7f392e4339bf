#include "json_format.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace pelorin_run {

namespace {

// Room for the longest text std::to_chars gives a float, "-1.17549435e-38".
constexpr std::size_t kMaxFloatText = 16;

// Writes at `p` the shortest text that reads back as exactly `value` and
// returns its end; `p` has room for kMaxFloatText characters.
char* write_float(char* p, float value) {
  if (!std::isfinite(value)) {
    std::memcpy(p, "null", 4);
    return p + 4;
  }
  return std::to_chars(p, p + kMaxFloatText, value).ptr;
}

}  // namespace

void append_json_float(std::string& out, float value) {
  char text[kMaxFloatText];
  out.append(text, static_cast<std::size_t>(write_float(text, value) - text));
}

namespace {

// Text made on the stack and handed to the string a block at a time: the
// string is neither grown nor filled for every float.
class BlockWriter {
 public:
  explicit BlockWriter(std::string& out) : out_(out) {}
  ~BlockWriter() { flush(); }
  BlockWriter(const BlockWriter&) = delete;
  BlockWriter& operator=(const BlockWriter&) = delete;

  // Room for `size` more characters at the returned position; advance() says
  // how many were written.
  char* room(std::size_t size) {
    if (static_cast<std::size_t>(block_ + sizeof block_ - p_) < size) flush();
    return p_;
  }
  void advance(char* end) { p_ = end; }

 private:
  void flush() {
    out_.append(block_, static_cast<std::size_t>(p_ - block_));
    p_ = block_;
  }

  std::string& out_;
  char block_[512];
  char* p_ = block_;
};

}  // namespace

// What a float's text and its comma take on average, to size the string once.
constexpr std::size_t kTypicalFloatText = 10;

void append_json_floats(std::string& out, const float* values, std::size_t count) {
  out.reserve(out.size() + count * kTypicalFloatText);
  BlockWriter writer(out);
  for (std::size_t i = 0; i < count; ++i) {
    char* p = writer.room(kMaxFloatText + 1);
    if (i > 0) *p++ = ',';
    writer.advance(write_float(p, values[i]));
  }
}

void append_json_float_rows(std::string& out, const std::array<float, 4>* rows,
                            std::size_t count) {
  out.reserve(out.size() + count * (4 * kTypicalFloatText + 2));
  BlockWriter writer(out);
  for (std::size_t i = 0; i < count; ++i) {
    char* p = writer.room(4 * (kMaxFloatText + 1) + 3);
    if (i > 0) *p++ = ',';
    *p++ = '[';
    p = write_float(p, rows[i][0]);
    for (std::size_t k = 1; k < 4; ++k) {
      *p++ = ',';
      p = write_float(p, rows[i][k]);
    }
    *p++ = ']';
    writer.advance(p);
  }
}

void append_json_string(std::string& out, const std::string& text) {
  out += '"';
  for (const char c : text) {
    const unsigned char byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (byte < 0x20 || byte == 0x7f) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

}  // namespace pelorin_run

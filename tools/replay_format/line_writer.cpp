#include "replay_format/line_writer.h"

#include <charconv>
#include <cstring>

namespace replay_format {

namespace {

// The integer's decimal digits, appended; no buffer of its own.
template <typename T>
void append_integer(std::string& line, T value) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  line.append(digits, end);
}

// The most characters of an integer: "-2147483648".
constexpr std::size_t kIntegerRoom = 11;

// The longest object, with the comma before it, is 74 characters:
// ,{"velocity":[-2147483648,-2147483648],"box":[-32768,-32768,-32768,-32768]}
// and each integer is given kIntegerRoom from where it starts.
constexpr std::size_t kObjectRoom = 96;
static_assert(kObjectRoom >= 74 + kIntegerRoom, "room for the last integer of the longest object");

template <std::size_t N>
char* put(char* at, const char (&text)[N]) {
  std::memcpy(at, text, N - 1);
  return at + N - 1;
}

// A signed integer in decimal. Needs kIntegerRoom characters at `at`.
char* put_integer(char* at, std::int32_t value) {
  return std::to_chars(at, at + kIntegerRoom, value).ptr;
}

template <typename T, std::size_t N>
char* put_array(char* at, const std::array<T, N>& values) {
  *at++ = '[';
  for (std::size_t i = 0; i < N; ++i) {
    if (i > 0) *at++ = ',';
    at = put_integer(at, values[i]);
  }
  *at++ = ']';
  return at;
}

}  // namespace

SceneLineWriter::SceneLineWriter(std::string& line, std::optional<std::uint64_t> timestamp,
                                 std::optional<std::int32_t> frac)
    : line_(line) {
  line_ += '{';
  if (timestamp) {
    line_ += "\"timestamp\":";
    append_integer(line_, *timestamp);
    line_ += ',';
  }
  if (frac) {
    line_ += "\"frac\":";
    append_integer(line_, *frac);
    line_ += ',';
  }
  line_ += "\"objects\":[";
}


// Formatted in place and appended to the line a couple of kilobytes at a
// time: an append a piece cost three times as much, and --record writes
// hundreds of thousands of objects a second.
void SceneLineWriter::object(const std::optional<std::array<std::int32_t, 2>>& velocity,
                             const std::optional<std::array<std::int16_t, 4>>& box) {
  if (sizeof pending_ - pending_size_ < kObjectRoom) flush();
  char* const start = pending_ + pending_size_;
  char* at = start;
  if (!first_) *at++ = ',';
  first_ = false;
  *at++ = '{';
  if (velocity) {
    at = put(at, "\"velocity\":");
    at = put_array(at, *velocity);
  }
  if (box) {
    at = velocity ? put(at, ",\"box\":") : put(at, "\"box\":");
    at = put_array(at, *box);
  }
  *at++ = '}';
  pending_size_ += static_cast<std::size_t>(at - start);
}

void SceneLineWriter::flush() {
  line_.append(pending_, pending_size_);
  pending_size_ = 0;
}

void SceneLineWriter::finish() {
  flush();
  line_ += "]}";
}

std::string scene_line(const Scene& scene) {
  std::string line;
  SceneLineWriter writer(line, scene.timestamp, scene.frac);
  for (const SceneObject& object : scene.objects) writer.object(object.velocity, object.box);
  writer.finish();
  return line;
}

void append_raw_line(std::string& line, const std::uint8_t* bytes, std::size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  line.reserve(line.size() + 2 * size + 16);
  line += "{\"raw_hex\":\"";
  for (std::size_t i = 0; i < size; ++i) {
    line += kDigits[bytes[i] >> 4];
    line += kDigits[bytes[i] & 0x0f];
  }
  line += "\"}";
}

std::string raw_line(const std::uint8_t* bytes, std::size_t size) {
  std::string line;
  append_raw_line(line, bytes, size);
  return line;
}

std::string disconnect_line() { return R"({"disconnect":true})"; }

std::string sleep_line(std::uint32_t milliseconds) {
  std::string line = "{\"sleep_ms\":";
  append_integer(line, milliseconds);
  line += '}';
  return line;
}

}  // namespace replay_format

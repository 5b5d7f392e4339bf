/*
 * Builds replay lines as JSON text by appending to a string. For a scene, the SceneLineWriter
 * constructor opens the object and its array, flush() moves pending text into the line, and
 * finish() closes both, so it must come last and only once. The other lines hold a single member
 * and are put together directly.
 */
#include "replay_format/line_writer.h"

#include <charconv>

namespace replay_format {

namespace {

// The integer's decimal digits, appended; no buffer of its own.
template <typename T>
void append_integer(std::string& line, T value) {
  // A 64-bit integer takes at most 20 characters, sign included, so to_chars has room and its
  // error code is not needed.
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  line.append(digits, end);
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

void SceneLineWriter::flush() {
  line_.append(pending_, pending_size_);
  pending_size_ = 0;
}

void SceneLineWriter::finish() {
  flush();
  // Drops the comma after the last object; with no objects the line ends in '[' and the array
  // stays empty.
  if (line_.back() == ',') line_.pop_back();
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
  // Two digits a byte and 14 fixed characters, so the line's storage grows at most once.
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

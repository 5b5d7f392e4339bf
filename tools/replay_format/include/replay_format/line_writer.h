// The lines of a replay file, as video-scene-sim --replay reads them: one
// JSON object a line, without its line feed.
#ifndef REPLAY_FORMAT_LINE_WRITER_H
#define REPLAY_FORMAT_LINE_WRITER_H

#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace replay_format {

// A scene as the integers its message holds; an empty property is one the
// message does not have. A type of its own rather than the stand-in
// encoder's, since the recorder builds for the camera without the stand-ins.
struct SceneObject {
  std::optional<std::array<std::int32_t, 2>> velocity;  // x, y
  std::optional<std::array<std::int16_t, 4>> box;       // x, y, w, h
};

struct Scene {
  std::optional<std::uint64_t> timestamp;
  std::optional<std::int32_t> frac;
  std::vector<SceneObject> objects;
};

// A scene line appended to `line` as the scene is read, without a copy of
// the scene or a document of the line:
// {"timestamp":T,"frac":F,"objects":[{"velocity":[VX,VY],"box":[B0,B1,B2,B3]},...]}
// The start is appended at construction; then each object; then finish().
// Objects are gathered in the writer and reach `line` a couple of kilobytes
// at a time: the line is whole after finish() only.
class SceneLineWriter {
 public:
  SceneLineWriter(std::string& line, std::optional<std::uint64_t> timestamp,
                  std::optional<std::int32_t> frac);
  void object(const std::optional<std::array<std::int32_t, 2>>& velocity,
              const std::optional<std::array<std::int16_t, 4>>& box);
  void finish();

 private:
  void flush();

  std::string& line_;
  char pending_[2048];
  std::size_t pending_size_ = 0;
};

// SceneLineWriter::object's pieces. It is defined here, to be inlined where
// the objects are walked: it runs once an object, and a call would add a
// twentieth to its cost.
namespace line_writer_detail {

// The most characters of an integer: "-2147483648".
inline constexpr std::size_t kIntegerRoom = 11;

// The longest object, with the comma after it, is 74 characters:
// {"velocity":[-2147483648,-2147483648],"box":[-32768,-32768,-32768,-32768]},
// and each integer is given kIntegerRoom from where it starts.
inline constexpr std::size_t kObjectRoom = 96;
static_assert(kObjectRoom >= 74 + kIntegerRoom, "room for the last integer of the longest object");

template <std::size_t N>
inline char* put(char* at, const char (&text)[N]) {
  std::memcpy(at, text, N - 1);
  return at + N - 1;
}

// A signed integer in decimal. Needs kIntegerRoom characters at `at`.
template <typename T>
inline char* put_integer(char* at, T value) {
  return std::to_chars(at, at + kIntegerRoom, value).ptr;
}

// The integers with a comma between each two, one after the other: a
// loop's count and test would add another twentieth to an object's cost.
inline char* put_list(char* at, const std::array<std::int32_t, 2>& values) {
  at = put_integer(at, values[0]);
  *at++ = ',';
  return put_integer(at, values[1]);
}

inline char* put_list(char* at, const std::array<std::int16_t, 4>& values) {
  at = put_integer(at, values[0]);
  *at++ = ',';
  at = put_integer(at, values[1]);
  *at++ = ',';
  at = put_integer(at, values[2]);
  *at++ = ',';
  return put_integer(at, values[3]);
}

}  // namespace line_writer_detail

// Formatted in place and appended to the line a couple of kilobytes at a
// time: an append a piece cost three times as much, and --record writes
// hundreds of thousands of objects a second.
inline void SceneLineWriter::object(const std::optional<std::array<std::int32_t, 2>>& velocity,
                                    const std::optional<std::array<std::int16_t, 4>>& box) {
  using namespace line_writer_detail;
  if (sizeof pending_ - pending_size_ < kObjectRoom) flush();
  char* const start = pending_ + pending_size_;
  char* at = start;
  *at++ = '{';
  if (velocity) {
    at = put(at, "\"velocity\":[");
    at = put_list(at, *velocity);
    *at++ = ']';
  }
  if (box) {
    at = velocity ? put(at, ",\"box\":[") : put(at, "\"box\":[");
    at = put_list(at, *box);
    *at++ = ']';
  }
  // Each object with a comma after it: finish() takes the last one's back.
  at = put(at, "},");
  pending_size_ += static_cast<std::size_t>(at - start);
}

// The same line for a scene at hand.
std::string scene_line(const Scene& scene);
// {"raw_hex":"..."}: the bytes in lower-case hex, appended to `line` or new.
void append_raw_line(std::string& line, const std::uint8_t* bytes, std::size_t size);
std::string raw_line(const std::uint8_t* bytes, std::size_t size);
// {"disconnect":true}
std::string disconnect_line();
// {"sleep_ms":MS}
std::string sleep_line(std::uint32_t milliseconds);

// The longest pause the reader takes in one line: a day.
inline constexpr std::uint32_t kMaxSleepMs = 24u * 3600u * 1000u;

}  // namespace replay_format

#endif  // REPLAY_FORMAT_LINE_WRITER_H

// The lines of a replay file, as video-scene-sim --replay reads them: one
// JSON object a line, without its line feed.
#ifndef REPLAY_FORMAT_LINE_WRITER_H
#define REPLAY_FORMAT_LINE_WRITER_H

#include <array>
#include <cstddef>
#include <cstdint>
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
  bool first_ = true;
  char pending_[2048];
  std::size_t pending_size_ = 0;
};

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

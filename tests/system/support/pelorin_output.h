// pelorin-run with the plug-in's VeskBlock, and what it writes: publications
// as JSON lines on standard output, log records as JSON lines on standard
// error (with --log-format json).
//
//   ChildProcess run(vesk_block_command(3, {"--duration", "20"}), {{"VIDEO_SCENE_RUNTIME_DIR", dir}});
//   auto speeds = parse_publication(line);   // nothing for a line of another kind
//   auto record = parse_log_record(line);    // record->text keeps its "\n"
#ifndef VESK_SYSTEM_SUPPORT_PELORIN_OUTPUT_H
#define VESK_SYSTEM_SUPPORT_PELORIN_OUTPUT_H

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vesk_system {

// pelorin-run (through the emulator) making one VeskBlock of 640 x 480
// without the debug box on `channel`, logging JSON, then `extra` options.
std::vector<std::string> vesk_block_command(int channel, const std::vector<std::string>& extra = {});

inline constexpr int kFrameWidth = 640;
inline constexpr int kFrameHeight = 480;

// One output line of pelorin-run. For "object_pixel_velocities" the
// timestamp and values are set; for "object_bounding_boxes" count and boxes.
struct Publication {
  std::string port;
  std::uint64_t timestamp = 0;
  std::vector<float> values;  // a null is a quiet NaN
  std::uint32_t count = 0;
  std::vector<std::array<float, 4>> boxes;

  bool is_speeds() const { return port == "object_pixel_velocities"; }
  bool is_boxes() const { return port == "object_bounding_boxes"; }
};

// Nothing when the line is not a publication of either port.
std::optional<Publication> parse_publication(const std::string& line);
std::vector<Publication> parse_publications(const std::vector<std::string>& lines);

struct LogRecord {
  int level = 0;
  std::string text;
};

// Nothing when the line is not a JSON log record (a sanitizer report, say).
std::optional<LogRecord> parse_log_record(const std::string& line);
std::vector<LogRecord> parse_log_records(const std::vector<std::string>& lines);
// The lines that are not log records: a sanitizer's report, a stray print.
std::vector<std::string> lines_not_records(const std::vector<std::string>& lines);
// How many records carry exactly `text`.
std::size_t count_records(const std::vector<LogRecord>& records, const std::string& text);

}  // namespace vesk_system

#endif  // VESK_SYSTEM_SUPPORT_PELORIN_OUTPUT_H

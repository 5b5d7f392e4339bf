// What pelorin-run writes, read back: its publications (JSON lines on
// standard output) and its log records (JSON lines on standard error with
// --log-format json). Fields a line has beyond those read here are ignored.
//
//   if (auto speeds = vesk_test::parse_publication(line); speeds && speeds->is_speeds()) ...
//   auto record = vesk_test::parse_log_record(line);   // record->text keeps its "\n"
#ifndef VESK_TEST_SUPPORT_PELORIN_LINES_H
#define VESK_TEST_SUPPORT_PELORIN_LINES_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vesk_test {

// One output line of pelorin-run. For "object_pixel_velocities" the
// timestamp and values are set; for "object_bounding_boxes" count and boxes,
// and the timestamp when the line has one. Floats are exactly those written
// (each read once from its text); a null is a quiet NaN.
struct Publication {
  std::string block;  // empty when the line names none
  std::string port;
  bool cleared = false;
  std::uint64_t timestamp = 0;
  std::vector<float> values;
  std::uint32_t count = 0;
  std::vector<std::array<float, 4>> boxes;

  bool is_speeds() const { return port == "object_pixel_velocities"; }
  bool is_boxes() const { return port == "object_bounding_boxes"; }
};

// Nothing when the line is not a whole publication of either port.
std::optional<Publication> parse_publication(const std::string& line);
std::vector<Publication> parse_publications(const std::vector<std::string>& lines);

// One record of pelorin-run's JSON log.
struct JsonLogRecord {
  int level = 0;
  std::string text;
};

// Nothing when the line is not a JSON log record (a sanitizer report, say).
std::optional<JsonLogRecord> parse_log_record(const std::string& line);
std::vector<JsonLogRecord> parse_log_records(const std::vector<std::string>& lines);
// The lines that are not log records: a sanitizer's report, a stray print.
std::vector<std::string> lines_not_records(const std::vector<std::string>& lines);
// How many records carry exactly `text`.
std::size_t count_records(const std::vector<JsonLogRecord>& records, const std::string& text);

}  // namespace vesk_test

#endif  // VESK_TEST_SUPPORT_PELORIN_LINES_H

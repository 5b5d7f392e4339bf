// A strict reader of one JSON value, enough for the replay files: numbers are
// kept as their text so that integers of any width are read exactly.
#ifndef VIDEO_SCENE_SIM_JSON_READER_H
#define VIDEO_SCENE_SIM_JSON_READER_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace video_scene_sim {

struct JsonValue {
  enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject };
  Kind kind = Kind::kNull;
  bool boolean = false;
  std::string text;  // a number's literal, or a string's decoded bytes
  std::vector<JsonValue> items;
  std::vector<std::pair<std::string, JsonValue>> members;  // in order, keys unique

  const JsonValue* member(std::string_view key) const;
};

struct JsonResult {
  std::optional<JsonValue> value;
  std::string error;  // why not, when value is empty
};

// The whole text must be one value, with only white space around it.
// Duplicate keys, nesting deeper than 32 and invalid UTF-16 escapes are errors.
JsonResult parse_json(std::string_view text);

// An integer literal (no fraction, no exponent) within [min, max].
std::optional<std::int64_t> json_to_int(const JsonValue& value, std::int64_t min,
                                        std::int64_t max);
std::optional<std::uint64_t> json_to_uint64(const JsonValue& value);

}  // namespace video_scene_sim

#endif  // VIDEO_SCENE_SIM_JSON_READER_H

// The pieces of the JSON lines that pelorin-run writes.
#ifndef PELORIN_RUN_JSON_FORMAT_H
#define PELORIN_RUN_JSON_FORMAT_H

#include <array>
#include <cstddef>
#include <string>

namespace pelorin_run {

// Shortest text that reads back as exactly `value`; NaN and the infinities,
// which JSON cannot hold, as null.
void append_json_float(std::string& out, float value);

// `count` floats as above, separated by commas: the inside of a JSON array.
void append_json_floats(std::string& out, const float* values, std::size_t count);

// `count` rows of four floats, each a JSON array, separated by commas.
void append_json_float_rows(std::string& out, const std::array<float, 4>* rows,
                            std::size_t count);

// `text` as a JSON string, quotes included.
void append_json_string(std::string& out, const std::string& text);

}  // namespace pelorin_run

#endif  // PELORIN_RUN_JSON_FORMAT_H

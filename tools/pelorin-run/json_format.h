// The pieces of the JSON lines that pelorin-run writes.
#ifndef PELORIN_RUN_JSON_FORMAT_H
#define PELORIN_RUN_JSON_FORMAT_H

#include <string>

namespace pelorin_run {

// Shortest text that reads back as exactly `value`; NaN and the infinities,
// which JSON cannot hold, as null.
void append_json_float(std::string& out, float value);

// `text` as a JSON string, quotes included.
void append_json_string(std::string& out, const std::string& text);

}  // namespace pelorin_run

#endif  // PELORIN_RUN_JSON_FORMAT_H

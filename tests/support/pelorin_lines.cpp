/*
 * Turns lines of JSON text into publications and log records that tests can compare, and gives
 * nothing for a line that is neither, so mixed program output can be passed in whole.
 * parse_publication and parse_log_record each take one line through parse_object and check its
 * fields by type; the list versions run them over many lines, keep the order and drop what does
 * not parse. lines_not_records applies the same log record check to return the remaining lines. No
 * state is kept between calls.
 */
#include "vesk_test/pelorin_lines.h"

#include <limits>
#include <map>

#include <nlohmann/json.hpp>

namespace vesk_test {
namespace {

// Floats as float: the parser reads each number's text with strtof once,
// never through a double, so a value is exactly the float written.
using Json = nlohmann::basic_json<std::map, std::vector, std::string, bool, std::int64_t,
                                  std::uint64_t, float>;

// With exceptions off, malformed text yields a discarded value, which is no object either; one
// check thus turns away noise, text after the closing brace and valid JSON such as [1,2].
std::optional<Json> parse_object(const std::string& line) {
  Json document = Json::parse(line, nullptr, false);
  if (!document.is_object()) return std::nullopt;
  return document;
}

// null stands for NaN, which JSON cannot write as a number; a string or boolean gives nothing.
// Integers convert too, so 200 becomes 200.0f.
std::optional<float> float_of(const Json& value) {
  if (value.is_null()) return std::numeric_limits<float>::quiet_NaN();
  // "-0" is read as the signed integer 0, "0" as the unsigned one.
  if (value.type() == Json::value_t::number_integer && value.get<std::int64_t>() == 0) {
    return -0.0f;
  }
  if (!value.is_number()) return std::nullopt;
  return value.get<float>();
}

std::optional<std::uint64_t> unsigned_of(const Json& object, const char* name) {
  const auto found = object.find(name);
  if (found == object.end() || !found->is_number_unsigned()) return std::nullopt;
  return found->get<std::uint64_t>();
}

// The floats of an array, or nothing when it is none or holds something else.
std::optional<std::vector<float>> floats_of(const Json& array) {
  if (!array.is_array()) return std::nullopt;
  std::vector<float> floats;
  for (const Json& item : array) {
    const auto value = float_of(item);
    if (!value) return std::nullopt;
    floats.push_back(*value);
  }
  return floats;
}

}  // namespace

std::optional<Publication> parse_publication(const std::string& line) {
  const auto document = parse_object(line);
  if (!document) return std::nullopt;
  const auto port = document->find("port");
  if (port == document->end() || !port->is_string()) return std::nullopt;
  Publication publication;
  publication.port = port->get<std::string>();
  // An absent optional field leaves the member at its default; a present one of the wrong type
  // rejects the line.
  if (const auto block = document->find("block"); block != document->end()) {
    if (!block->is_string()) return std::nullopt;
    publication.block = block->get<std::string>();
  }
  if (const auto cleared = document->find("cleared"); cleared != document->end()) {
    if (!cleared->is_boolean()) return std::nullopt;
    publication.cleared = cleared->get<bool>();
  }
  const auto timestamp = unsigned_of(*document, "timestamp");
  if (publication.is_speeds()) {
    const auto values = document->find("values");
    if (!timestamp || values == document->end()) return std::nullopt;
    auto floats = floats_of(*values);
    if (!floats) return std::nullopt;
    publication.timestamp = *timestamp;
    publication.values = std::move(*floats);
    return publication;
  }
  if (publication.is_boxes()) {
    const auto count = unsigned_of(*document, "count");
    const auto boxes = document->find("boxes");
    if (!count || boxes == document->end() || !boxes->is_array()) return std::nullopt;
    // A missing timestamp is allowed here and becomes 0, but one written as "7" is refused;
    // unsigned_of alone shows both as empty.
    if (document->contains("timestamp") && !timestamp) return std::nullopt;
    publication.timestamp = timestamp.value_or(0);
    publication.count = static_cast<std::uint32_t>(*count);
    for (const Json& item : *boxes) {
      const auto corners = floats_of(item);
      // Checked before indexing, so that [1,2,3] rejects the whole line instead of being read past
      // its end.
      if (!corners || corners->size() != 4) return std::nullopt;
      publication.boxes.push_back({(*corners)[0], (*corners)[1], (*corners)[2], (*corners)[3]});
    }
    return publication;
  }
  return std::nullopt;
}

std::vector<Publication> parse_publications(const std::vector<std::string>& lines) {
  std::vector<Publication> publications;
  for (const auto& line : lines) {
    if (auto publication = parse_publication(line)) publications.push_back(std::move(*publication));
  }
  return publications;
}

std::optional<JsonLogRecord> parse_log_record(const std::string& line) {
  const auto document = parse_object(line);
  if (!document) return std::nullopt;
  const auto level = document->find("level");
  const auto text = document->find("text");
  if (level == document->end() || !level->is_number_integer() || text == document->end() ||
      !text->is_string()) {
    return std::nullopt;
  }
  return JsonLogRecord{level->get<int>(), text->get<std::string>()};
}

std::vector<JsonLogRecord> parse_log_records(const std::vector<std::string>& lines) {
  std::vector<JsonLogRecord> records;
  for (const auto& line : lines) {
    if (auto record = parse_log_record(line)) records.push_back(std::move(*record));
  }
  return records;
}

std::vector<std::string> lines_not_records(const std::vector<std::string>& lines) {
  std::vector<std::string> others;
  for (const auto& line : lines) {
    if (!parse_log_record(line)) others.push_back(line);
  }
  return others;
}

std::size_t count_records(const std::vector<JsonLogRecord>& records, const std::string& text) {
  std::size_t count = 0;
  for (const auto& record : records) count += record.text == text ? 1 : 0;
  return count;
}

}  // namespace vesk_test

/*
 * Turns the configuration's stored text into integers and booleans at the moment a caller asks for
 * them. Both getters look up the key and then accept only strict spellings. A missing key or a
 * malformed value ends in std::invalid_argument naming the key, never in a default.
 */
#include <charconv>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <system_error>

#include "pelorin/pelorin.h"

namespace Pelorin {
namespace {

[[noreturn]] void throw_missing(const std::string& key) {
  throw std::invalid_argument("configuration key \"" + key + "\" is missing");
}

[[noreturn]] void throw_malformed(const std::string& key,
                                  const std::string& value,
                                  const char* expected) {
  throw std::invalid_argument("configuration key \"" + key + "\": \"" + value +
                              "\" is not " + expected);
}

}  // namespace

std::int32_t BlockConfiguration::getInt(const std::string& key) const {
  const auto found = values_.find(key);
  if (found == values_.end()) throw_missing(key);
  const std::string& text = found->second;
  std::int32_t result = 0;
  const char* const first = text.data();
  const char* const last = first + text.size();
  // from_chars takes an optional minus sign and digits only: no blanks, no
  // plus sign, no base prefix, which is the strict form a graph file holds.
  const auto parsed = std::from_chars(first, last, result, 10);
  // For "12x" the parse succeeds but stops at the x, so only the pointer comparison refuses it;
  // "2147483648" is refused through ec as out of range.
  if (text.empty() || parsed.ec != std::errc() || parsed.ptr != last) {
    throw_malformed(key, text, "a decimal 32-bit integer");
  }
  return result;
}

bool BlockConfiguration::getBool(const std::string& key) const {
  const auto found = values_.find(key);
  if (found == values_.end()) throw_missing(key);
  const std::string& text = found->second;
  if (text == "true") return true;
  if (text == "false") return false;
  // The comparison is exact, so "True", "1" and an empty value end here.
  throw_malformed(key, text, "true or false");
}

}  // namespace Pelorin

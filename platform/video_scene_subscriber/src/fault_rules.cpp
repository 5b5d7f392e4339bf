/*
 * Parses the fault text into one optional rule per call. parse_fault_rules cuts the text at commas
 * and hands each piece to parse_entry, which splits it into call, status and optional count. A
 * piece that fails at any step is kept as text for the caller to report, and parsing goes on.
 */
#include "fault_rules.h"

#include <climits>

namespace scene_subscriber {

namespace {

bool all_digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::optional<std::uint64_t> parse_unsigned(std::string_view text, std::uint64_t max) {
  if (!all_digits(text)) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, so value can't overflow. With max 2147483647 and value 214748364,
    // a next digit 7 passes and 8 is refused. max must be at least 9, or max - digit could wrap.
    if (value > (max - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::optional<int> parse_status(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // The negative range reaches one further, so -2147483648 is accepted while 2147483648 is not.
  const std::uint64_t limit =
      negative ? static_cast<std::uint64_t>(INT_MAX) + 1 : static_cast<std::uint64_t>(INT_MAX);
  const auto magnitude = parse_unsigned(text, limit);
  // Zero is refused, signed or not, because a status of 0 means that no fault is injected.
  if (!magnitude || *magnitude == 0) return std::nullopt;
  if (negative) return static_cast<int>(-static_cast<long long>(*magnitude));
  return static_cast<int>(*magnitude);
}

std::optional<std::pair<Call, FaultRule>> parse_entry(std::string_view entry) {
  const auto equals = entry.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  const auto call = call_from_name(entry.substr(0, equals));
  if (!call) return std::nullopt;
  std::string_view value = entry.substr(equals + 1);
  FaultRule rule;
  const auto colon = value.find(':');
  if (colon != std::string_view::npos) {
    // Whatever follows the first colon must be digits: an empty count, a second colon or a count
    // of 0 makes the entry malformed.
    const auto count = parse_unsigned(value.substr(colon + 1), UINT64_MAX);
    if (!count || *count == 0) return std::nullopt;
    rule.count = *count;
    value = value.substr(0, colon);
  }
  const auto status = parse_status(value);
  if (!status) return std::nullopt;
  rule.status = *status;
  return std::make_pair(*call, rule);
}

}  // namespace

FaultRules parse_fault_rules(std::string_view text) {
  FaultRules rules;
  // Without this, empty text would be recorded as one malformed empty entry, as happens to the
  // piece behind a trailing comma.
  if (text.empty()) return rules;
  std::size_t start = 0;
  for (;;) {
    const auto comma = text.find(',', start);
    const std::string_view entry =
        text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    if (const auto parsed = parse_entry(entry)) {
      // A later malformed entry for the same call leaves this rule in place.
      rules.rules[static_cast<std::size_t>(parsed->first)] = parsed->second;
    } else {
      rules.malformed_entries.emplace_back(entry);
    }
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return rules;
}

}  // namespace scene_subscriber

/*
 * A recursive descent parser for JSON, with the integer conversions that go with it. Parser keeps
 * a view of the caller's text and one position, pos_, which the parse methods move past what they
 * accept; a false return goes straight up to parse(), with the message in error_. Numbers are
 * checked for their grammar but kept as text, and json_to_int and json_to_uint64 turn that text
 * into integers later, without a detour through floating point.
 */
#include "json_reader.h"

#include <limits>

namespace video_scene_sim {

// A linear search. The pointer leads into members, so it is good until that vector changes; a
// missing key gives null.
const JsonValue* JsonValue::member(std::string_view key) const {
  for (const auto& m : members) {
    if (m.first == key) return &m.second;
  }
  return nullptr;
}

namespace {

// The outermost value has depth 0, so a value inside 32 containers is read and one inside 33 is
// refused. This bounds the recursion.
constexpr int kMaxDepth = 32;

// Good for one parse(), since pos_ and error_ are not reset.
class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  JsonResult parse() {
    JsonResult result;
    skip_space();
    // Built apart from the result, so a half-filled value is dropped on failure.
    JsonValue value;
    if (!parse_value(value, 0)) {
      result.error = error_;
      return result;
    }
    skip_space();
    // For the text "1 2" pos_ stands at 2 here, and the message names column 3.
    if (pos_ != text_.size()) {
      result.error = "unexpected text after the value at column " + std::to_string(pos_ + 1);
      return result;
    }
    result.value = std::move(value);
    return result;
  }

 private:
  bool fail(const std::string& what) {
    // Columns count bytes from 1, so a multi-byte character counts more than once.
    if (error_.empty()) error_ = what + " at column " + std::to_string(pos_ + 1);
    return false;
  }

  bool at_end() const { return pos_ >= text_.size(); }
  // Callers must test at_end() first.
  char peek() const { return text_[pos_]; }

  void skip_space() {
    while (!at_end() && (peek() == ' ' || peek() == '\t' || peek() == '\r' || peek() == '\n')) ++pos_;
  }

  bool literal(std::string_view word) {
    // substr stops at the end of the text, so a cut-off "tru" compares unequal.
    if (text_.substr(pos_, word.size()) != word) return fail("unknown literal");
    pos_ += word.size();
    return true;
  }

  bool parse_value(JsonValue& out, int depth) {
    if (depth > kMaxDepth) return fail("nesting too deep");
    if (at_end()) return fail("missing value");
    switch (peek()) {
      case '{':
        return parse_object(out, depth);
      case '[':
        return parse_array(out, depth);
      case '"':
        out.kind = JsonValue::Kind::kString;
        return parse_string(out.text);
      case 't':
        out.kind = JsonValue::Kind::kBool;
        out.boolean = true;
        return literal("true");
      case 'f':
        out.kind = JsonValue::Kind::kBool;
        out.boolean = false;
        return literal("false");
      case 'n':
        out.kind = JsonValue::Kind::kNull;
        return literal("null");
      default:
        // Whatever starts no other value is tried as a number, so a stray letter is reported by
        // parse_number.
        out.kind = JsonValue::Kind::kNumber;
        return parse_number(out.text);
    }
  }

  bool digits() {
    const std::size_t start = pos_;
    while (!at_end() && peek() >= '0' && peek() <= '9') ++pos_;
    return pos_ > start;
  }

  // Follows JSON's grammar: an optional minus, then a lone 0 or a run of digits, then an optional
  // fraction and exponent, each with at least one digit.
  bool parse_number(std::string& out) {
    const std::size_t start = pos_;
    if (!at_end() && peek() == '-') ++pos_;
    if (at_end()) return fail("malformed number");
    if (peek() == '0') {
      ++pos_;
    } else if (!digits()) {
      return fail("malformed value");
    }
    if (!at_end() && peek() == '.') {
      ++pos_;
      if (!digits()) return fail("malformed number");
    }
    if (!at_end() && (peek() == 'e' || peek() == 'E')) {
      ++pos_;
      if (!at_end() && (peek() == '+' || peek() == '-')) ++pos_;
      if (!digits()) return fail("malformed number");
    }
    // Reached with a digit after a lone 0, as digits() takes whole runs: in "012" the 0 is taken
    // and the 1 is met here.
    if (!at_end() && peek() >= '0' && peek() <= '9') return fail("number with a leading zero");
    out.assign(text_.substr(start, pos_ - start));
    return true;
  }

  bool hex4(std::uint32_t& out) {
    // pos_ does not pass the end of the text, so this subtraction cannot wrap.
    if (text_.size() - pos_ < 4) return fail("short \\u escape");
    out = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = text_[pos_++];
      out <<= 4;
      if (c >= '0' && c <= '9') {
        out |= static_cast<std::uint32_t>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        out |= static_cast<std::uint32_t>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        out |= static_cast<std::uint32_t>(c - 'A' + 10);
      } else {
        return fail("malformed \\u escape");
      }
    }
    return true;
  }

  // U+00E9 takes two bytes: 0xC0 | 3 is 0xC3 and 0x80 | 0x29 is 0xA9. The caller has refused lone
  // surrogates, and a pair reaches at most 0x10FFFF, so four bytes are enough.
  static void put_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  bool parse_escape(std::string& out) {
    if (at_end()) return fail("unterminated string");
    const char c = text_[pos_++];
    switch (c) {
      case '"': out += '"'; return true;
      case '\\': out += '\\'; return true;
      case '/': out += '/'; return true;
      case 'b': out += '\b'; return true;
      case 'f': out += '\f'; return true;
      case 'n': out += '\n'; return true;
      case 'r': out += '\r'; return true;
      case 't': out += '\t'; return true;
      case 'u': break;
      default: return fail("unknown escape");
    }
    std::uint32_t cp = 0;
    if (!hex4(cp)) return false;
    // Tested first, as a low surrogate means something only after a high one, which the next
    // branch reads together with it.
    if (cp >= 0xDC00 && cp <= 0xDFFF) return fail("lone low surrogate");
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      std::uint32_t low = 0;
      if (text_.substr(pos_, 2) != "\\u") return fail("lone high surrogate");
      pos_ += 2;
      if (!hex4(low)) return false;
      if (low < 0xDC00 || low > 0xDFFF) return fail("lone high surrogate");
      // Each half carries ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
    }
    put_utf8(out, cp);
    return true;
  }

  bool parse_string(std::string& out) {
    ++pos_;  // the opening quote
    out.clear();
    for (;;) {
      if (at_end()) return fail("unterminated string");
      const char c = text_[pos_++];
      if (c == '"') return true;
      // Without the cast, bytes from 0x80 up would be negative where char is signed, and UTF-8
      // text would be refused.
      if (static_cast<unsigned char>(c) < 0x20) return fail("control character in a string");
      if (c == '\\') {
        if (!parse_escape(out)) return false;
      } else {
        out += c;
      }
    }
  }

  bool parse_array(JsonValue& out, int depth) {
    out.kind = JsonValue::Kind::kArray;
    ++pos_;
    skip_space();
    // The empty array is settled before the loop, so a ] after a comma, as in "[1,]", is refused
    // as a value.
    if (!at_end() && peek() == ']') {
      ++pos_;
      return true;
    }
    for (;;) {
      skip_space();
      out.items.emplace_back();
      // The reference stays valid, since the nested call adds to the new item's own vectors and
      // not to this one.
      if (!parse_value(out.items.back(), depth + 1)) return false;
      skip_space();
      if (at_end()) return fail("unterminated array");
      const char c = text_[pos_++];
      if (c == ']') return true;
      if (c != ',') return fail("expected , or ]");
    }
  }

  bool parse_object(JsonValue& out, int depth) {
    out.kind = JsonValue::Kind::kObject;
    ++pos_;
    skip_space();
    if (!at_end() && peek() == '}') {
      ++pos_;
      return true;
    }
    for (;;) {
      skip_space();
      if (at_end() || peek() != '"') return fail("expected a key");
      std::string key;
      if (!parse_string(key)) return false;
      if (out.member(key) != nullptr) return fail("duplicate key \"" + key + "\"");
      skip_space();
      if (at_end() || text_[pos_++] != ':') return fail("expected :");
      skip_space();
      JsonValue value;
      if (!parse_value(value, depth + 1)) return false;
      out.members.emplace_back(std::move(key), std::move(value));
      skip_space();
      if (at_end()) return fail("unterminated object");
      const char c = text_[pos_++];
      if (c == '}') return true;
      if (c != ',') return fail("expected , or }");
    }
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::string error_;
};

// The magnitude of an integer literal, or empty if it is none or too large.
std::optional<std::uint64_t> magnitude(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : digits) {
    // A sign, a point or an exponent ends it here, so "1.0" and "1e3" are no integers.
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, so value cannot wrap: 1844674407370955161 may still take the
    // digit 5, giving the 64-bit maximum, but not 6.
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace

JsonResult parse_json(std::string_view text) { return Parser(text).parse(); }

std::optional<std::int64_t> json_to_int(const JsonValue& value, std::int64_t min,
                                        std::int64_t max) {
  if (value.kind != JsonValue::Kind::kNumber) return std::nullopt;
  std::string_view text = value.text;
  const bool negative = !text.empty() && text.front() == '-';
  if (negative) text.remove_prefix(1);
  const auto m = magnitude(text);
  if (!m) return std::nullopt;
  if (negative) {
    // The size of min without overflow: the lowest 64-bit integer has no positive counterpart, so
    // 1 is added before negating and again after the cast. For min 0 the sum wraps to 0, and -0
    // alone passes.
    const std::uint64_t limit = static_cast<std::uint64_t>(-(min + 1)) + 1;
    if (min > 0 || *m > limit) return std::nullopt;
    // Negating one less and then subtracting 1 reaches the lowest integer without overflow; 0 is
    // apart because *m - 1 would wrap.
    const std::int64_t v = *m == 0 ? 0 : -static_cast<std::int64_t>(*m - 1) - 1;
    return v < min ? std::nullopt : std::optional<std::int64_t>(v);
  }
  // A negative max is refused first, as the cast would make it huge.
  if (max < 0 || *m > static_cast<std::uint64_t>(max)) return std::nullopt;
  const auto v = static_cast<std::int64_t>(*m);
  return v < min ? std::nullopt : std::optional<std::int64_t>(v);
}

std::optional<std::uint64_t> json_to_uint64(const JsonValue& value) {
  if (value.kind != JsonValue::Kind::kNumber) return std::nullopt;
  // A minus sign is no digit, so even "-0" is refused here.
  return magnitude(value.text);
}

}  // namespace video_scene_sim

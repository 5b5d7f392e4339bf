#include "pelorin_output.h"

#include <cstdlib>
#include <limits>
#include <map>

#include "programs.h"

namespace vesk_system {
namespace {

// Just enough JSON for pelorin-run's lines: numbers keep their text so that
// integers read exactly and floats go through strtof once.
struct Json {
  enum class Kind { null, number, string, array, object, boolean } kind = Kind::null;
  std::string text;  // a number's text, or a string's decoded bytes
  std::vector<Json> items;
  std::map<std::string, Json> members;

  const Json* member(const std::string& name) const {
    const auto found = members.find(name);
    return found == members.end() ? nullptr : &found->second;
  }
};

class JsonReader {
 public:
  explicit JsonReader(const std::string& text) : text_(text) {}

  std::optional<Json> document() {
    auto value = read_value();
    skip_blanks();
    if (!value || at_ != text_.size()) return std::nullopt;
    return value;
  }

 private:
  void skip_blanks() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\r')) ++at_;
  }
  bool take(char wanted) {
    skip_blanks();
    if (at_ < text_.size() && text_[at_] == wanted) {
      ++at_;
      return true;
    }
    return false;
  }
  bool take_word(const char* word) {
    const std::string w = word;
    if (text_.compare(at_, w.size(), w) != 0) return false;
    at_ += w.size();
    return true;
  }

  std::optional<Json> read_value() {
    skip_blanks();
    if (at_ >= text_.size()) return std::nullopt;
    Json value;
    const char c = text_[at_];
    if (c == '{') {
      ++at_;
      value.kind = Json::Kind::object;
      if (take('}')) return value;
      do {
        skip_blanks();
        auto name = read_string();
        if (!name || !take(':')) return std::nullopt;
        auto member = read_value();
        if (!member) return std::nullopt;
        value.members[*name] = std::move(*member);
      } while (take(','));
      if (!take('}')) return std::nullopt;
    } else if (c == '[') {
      ++at_;
      value.kind = Json::Kind::array;
      if (take(']')) return value;
      do {
        auto item = read_value();
        if (!item) return std::nullopt;
        value.items.push_back(std::move(*item));
      } while (take(','));
      if (!take(']')) return std::nullopt;
    } else if (c == '"') {
      auto text = read_string();
      if (!text) return std::nullopt;
      value.kind = Json::Kind::string;
      value.text = std::move(*text);
    } else if (take_word("null")) {
      value.kind = Json::Kind::null;
    } else if (take_word("true") || take_word("false")) {
      value.kind = Json::Kind::boolean;
    } else {
      const std::size_t start = at_;
      while (at_ < text_.size() && std::string("+-0123456789.eE").find(text_[at_]) != std::string::npos) ++at_;
      if (at_ == start) return std::nullopt;
      value.kind = Json::Kind::number;
      value.text = text_.substr(start, at_ - start);
    }
    return value;
  }

  std::optional<std::string> read_string() {
    if (at_ >= text_.size() || text_[at_] != '"') return std::nullopt;
    ++at_;
    std::string out;
    while (at_ < text_.size()) {
      const char c = text_[at_++];
      if (c == '"') return out;
      if (c != '\\') {
        out.push_back(c);
        continue;
      }
      if (at_ >= text_.size()) return std::nullopt;
      const char e = text_[at_++];
      switch (e) {
        case 'n': out.push_back('\n'); break;
        case 't': out.push_back('\t'); break;
        case 'r': out.push_back('\r'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'u': {
          if (at_ + 4 > text_.size()) return std::nullopt;
          const long code = std::strtol(text_.substr(at_, 4).c_str(), nullptr, 16);
          at_ += 4;
          // Log texts are bytes; only the escapes of control bytes occur.
          if (code > 0xff) return std::nullopt;
          out.push_back(static_cast<char>(code));
          break;
        }
        default: out.push_back(e); break;
      }
    }
    return std::nullopt;
  }

  const std::string& text_;
  std::size_t at_ = 0;
};

std::optional<float> float_of(const Json& value) {
  if (value.kind == Json::Kind::null) return std::numeric_limits<float>::quiet_NaN();
  if (value.kind != Json::Kind::number) return std::nullopt;
  return std::strtof(value.text.c_str(), nullptr);
}

std::optional<std::uint64_t> unsigned_of(const Json* value) {
  if (value == nullptr || value->kind != Json::Kind::number || value->text.empty() ||
      value->text.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  return std::strtoull(value->text.c_str(), nullptr, 10);
}

}  // namespace

std::vector<std::string> vesk_block_command(int channel, const std::vector<std::string>& extra) {
  std::vector<std::string> arguments{"--plugin",     plugin_path(),
                                     "--block",      "VeskBlock",
                                     "--set",        "width=" + std::to_string(kFrameWidth),
                                     "--set",        "height=" + std::to_string(kFrameHeight),
                                     "--set",        "channel_num=" + std::to_string(channel),
                                     "--set",        "debug_box=false",
                                     "--log-format", "json"};
  arguments.insert(arguments.end(), extra.begin(), extra.end());
  return program_command(pelorin_run_path(), arguments);
}

std::optional<Publication> parse_publication(const std::string& line) {
  const auto document = JsonReader(line).document();
  if (!document || document->kind != Json::Kind::object) return std::nullopt;
  const Json* port = document->member("port");
  if (port == nullptr || port->kind != Json::Kind::string) return std::nullopt;
  Publication publication;
  publication.port = port->text;
  if (publication.is_speeds()) {
    const auto timestamp = unsigned_of(document->member("timestamp"));
    const Json* values = document->member("values");
    if (!timestamp || values == nullptr || values->kind != Json::Kind::array) return std::nullopt;
    publication.timestamp = *timestamp;
    for (const auto& item : values->items) {
      const auto value = float_of(item);
      if (!value) return std::nullopt;
      publication.values.push_back(*value);
    }
    return publication;
  }
  if (publication.is_boxes()) {
    const auto count = unsigned_of(document->member("count"));
    const Json* boxes = document->member("boxes");
    if (!count || boxes == nullptr || boxes->kind != Json::Kind::array) return std::nullopt;
    publication.count = static_cast<std::uint32_t>(*count);
    for (const auto& item : boxes->items) {
      if (item.kind != Json::Kind::array || item.items.size() != 4) return std::nullopt;
      std::array<float, 4> box{};
      for (std::size_t i = 0; i < 4; ++i) {
        const auto value = float_of(item.items[i]);
        if (!value) return std::nullopt;
        box[i] = *value;
      }
      publication.boxes.push_back(box);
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

std::optional<LogRecord> parse_log_record(const std::string& line) {
  const auto document = JsonReader(line).document();
  if (!document || document->kind != Json::Kind::object) return std::nullopt;
  const Json* level = document->member("level");
  const Json* text = document->member("text");
  if (level == nullptr || level->kind != Json::Kind::number || text == nullptr ||
      text->kind != Json::Kind::string) {
    return std::nullopt;
  }
  return LogRecord{std::atoi(level->text.c_str()), text->text};
}

std::vector<LogRecord> parse_log_records(const std::vector<std::string>& lines) {
  std::vector<LogRecord> records;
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

std::size_t count_records(const std::vector<LogRecord>& records, const std::string& text) {
  std::size_t count = 0;
  for (const auto& record : records) count += record.text == text ? 1 : 0;
  return count;
}

}  // namespace vesk_system

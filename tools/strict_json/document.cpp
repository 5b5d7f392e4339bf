#include "strict_json/document.h"

#include <cstring>
#include <utility>
#include <vector>

#include "strict_json/repeated_keys.h"

namespace strict_json {
namespace {

// Keys stay in the order the text gives them: a graph file's configuration
// is handed to its block, and described, in that order.
using json = nlohmann::ordered_json;

// Where the parser is, for a repeated key's path: each open container, with
// the key or the index of the value being read in it.
class Path {
 public:
  void value_starts() {
    if (!frames_.empty() && !frames_.back().object) ++frames_.back().index;
  }
  void open(bool object) { frames_.push_back(Frame{object, {}, -1}); }
  void close() { frames_.pop_back(); }
  void key(const std::string& name) { frames_.back().key = name; }

  std::string text() const {
    std::string path;
    for (const Frame& frame : frames_) {
      if (frame.object) {
        if (!path.empty()) path += '.';
        path += frame.key;
      } else {
        path += "[" + std::to_string(frame.index) + "]";
      }
    }
    return path;
  }

 private:
  struct Frame {
    bool object;
    std::string key;
    long index;
  };
  std::vector<Frame> frames_;
};

}  // namespace

std::optional<std::size_t> first_nul(std::string_view text) {
  const void* nul = std::memchr(text.data(), '\0', text.size());
  if (nul == nullptr) return std::nullopt;
  return static_cast<std::size_t>(static_cast<const char*>(nul) - text.data());
}

std::string line_and_column(std::string_view text, std::size_t offset) {
  std::size_t line = 1;
  std::size_t column = 1;
  for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

json parse_document(std::string_view text) {
  // The parser takes a NUL for the end of its input and would read no
  // further.
  if (const auto nul = first_nul(text)) {
    throw DocumentError(line_and_column(text, *nul), "a NUL byte, which no JSON text holds");
  }
  RepeatedKeys keys;
  Path path;
  const json::parser_callback_t check = [&keys, &path](int, json::parse_event_t event,
                                                       json& parsed) {
    switch (event) {
      case json::parse_event_t::object_start:
        path.value_starts();
        path.open(true);
        keys.open_object();
        break;
      case json::parse_event_t::array_start:
        path.value_starts();
        path.open(false);
        break;
      case json::parse_event_t::value:
        path.value_starts();
        break;
      case json::parse_event_t::key: {
        const std::string& name = parsed.get_ref<const std::string&>();
        path.key(name);
        if (!keys.add(name)) throw DocumentError(path.text(), "the key is given twice in its object");
        break;
      }
      case json::parse_event_t::object_end:
        keys.close_object();
        path.close();
        break;
      case json::parse_event_t::array_end:
        path.close();
        break;
    }
    return true;
  };
  try {
    return json::parse(text.begin(), text.end(), check);
  } catch (const json::parse_error& e) {
    // The parser's own text after its "[json.exception.parse_error.101] "
    // prefix says what it expected; its byte is counted from 1.
    std::string why = e.what();
    if (const std::size_t colon = why.rfind(": "); colon != std::string::npos) {
      why = why.substr(colon + 2);
    }
    throw DocumentError(line_and_column(text, e.byte > 0 ? e.byte - 1 : 0), "not JSON: " + why);
  }
}

}  // namespace strict_json

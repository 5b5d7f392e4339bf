#include "replay_format/reader.h"

#include <string>

#include "strict_json/text_file.h"

namespace replay_format {
namespace {

enum class Line { read, end, too_long };

// The next line into `line`, without its line feed. Reading stops at the
// first NUL byte (kept, for the line's check to refuse) and past `limit`
// bytes, so that what a line holds in memory is bounded by the line alone
// whatever the file is (/dev/zero).
Line next_line(std::istream& in, std::string& line, std::size_t limit) {
  line.clear();
  std::streambuf* buffer = in.rdbuf();
  for (;;) {
    const auto c = buffer->sbumpc();
    if (c == std::char_traits<char>::eof()) {
      in.setstate(std::ios::eofbit);
      return line.empty() ? Line::end : Line::read;
    }
    if (c == '\n') return Line::read;
    if (line.size() == limit) return Line::too_long;
    line.push_back(static_cast<char>(c));
    if (c == '\0') return Line::read;
  }
}

}  // namespace

std::optional<ReplayEntry> ReplayReader::next() {
  if (error_line_ != 0 || in_.bad()) return std::nullopt;
  for (;;) {
    Line got = Line::end;
    try {
      got = next_line(in_, line_, max_line_bytes_);
    } catch (const std::ios_base::failure&) {
      in_.setstate(std::ios::badbit);
      return std::nullopt;
    }
    if (got == Line::end) return std::nullopt;
    ++number_;
    if (got == Line::too_long) {
      error_line_ = number_;
      error_ = "longer than " + strict_json::size_text(max_line_bytes_);
      return std::nullopt;
    }
    if (line_.find_first_not_of(" \t\r") == std::string::npos) continue;
    LineResult result = parse_replay_line(line_);
    if (!result.step) {
      error_line_ = number_;
      error_ = std::move(result.error);
      return std::nullopt;
    }
    ++steps_;
    return ReplayEntry{number_, std::move(*result.step)};
  }
}

ReplayFile parse_replay(std::istream& in, std::size_t max_line_bytes) {
  ReplayFile file;
  ReplayReader reader(in, max_line_bytes);
  while (std::optional<ReplayEntry> entry = reader.next()) file.entries.push_back(std::move(*entry));
  if (reader.error_line() != 0) {
    file.error_line = reader.error_line();
    file.error = reader.error();
    file.entries.clear();
  }
  file.entries.shrink_to_fit();
  return file;
}

}  // namespace replay_format

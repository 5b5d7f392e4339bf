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

ReplayFile parse_replay(std::istream& in, std::size_t max_line_bytes) {
  ReplayFile file;
  std::string line;
  std::size_t number = 0;
  const auto refuse = [&file, &number](std::string why) {
    file.error_line = number;
    file.error = std::move(why);
    file.entries.clear();
    return std::move(file);
  };
  for (;;) {
    Line got = Line::end;
    try {
      got = next_line(in, line, max_line_bytes);
    } catch (const std::ios_base::failure&) {
      in.setstate(std::ios::badbit);
      return file;
    }
    if (got == Line::end) break;
    ++number;
    if (got == Line::too_long) {
      return refuse("longer than " + strict_json::size_text(max_line_bytes));
    }
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    LineResult result = parse_replay_line(line);
    if (!result.step) return refuse(std::move(result.error));
    file.entries.push_back(ReplayEntry{number, std::move(*result.step)});
  }
  file.entries.shrink_to_fit();
  return file;
}

}  // namespace replay_format

/*
 * Parses a replay stream line by line; the first bad line ends it and drops the entries gathered
 * so far.
 */
#include "replay_format/reader.h"

#include <string>

namespace replay_format {

ReplayFile parse_replay(std::istream& in) {
  ReplayFile file;
  std::string line;
  std::size_t number = 0;
  while (std::getline(in, line)) {
    // Counted before blank lines are skipped, so numbers match the stream's lines, from 1.
    ++number;
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    LineResult result = parse_replay_line(line);
    if (!result.step) {
      file.error_line = number;
      file.error = std::move(result.error);
      file.entries.clear();
      return file;
    }
    file.entries.push_back(ReplayEntry{number, std::move(*result.step)});
  }
  file.entries.shrink_to_fit();
  return file;
}

}  // namespace replay_format

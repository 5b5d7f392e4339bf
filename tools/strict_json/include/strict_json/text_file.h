// A file read whole, up to a limit: what a program keeps in memory at once
// is bounded whatever the file is (/dev/zero, a directory, a FIFO that is
// fed without end).
#ifndef STRICT_JSON_TEXT_FILE_H
#define STRICT_JSON_TEXT_FILE_H

#include <cstddef>
#include <stdexcept>
#include <string>

namespace strict_json {

// what() is the reason, without the file's name ("is a directory, not a
// file", "is larger than 16 MiB", "cannot open: " and the system's text).
class TextFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// All of the file at `path`, of at most `limit` bytes. Throws TextFileError.
std::string read_text_file(const std::string& path, std::size_t limit);

// "16 MiB", "512 KiB", "300 bytes": a limit as --help and messages state it.
std::string size_text(std::size_t bytes);

}  // namespace strict_json

#endif  // STRICT_JSON_TEXT_FILE_H

/*
 * Escapes control bytes in a message so that it stays on one line, and writes it to a stream
 * behind the program's name.
 */
#include "message_line/message_line.h"

namespace message_line {

std::string one_line(std::string_view message) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string line;
  line.reserve(message.size());
  for (const char c : message) {
    // Where char is signed, bytes from 0x80 up would compare below 0x20 and UTF-8 text would be
    // escaped.
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '\n') {
      line += "\\n";
    } else if (byte == '\r') {
      line += "\\r";
    } else if ((byte < 0x20 && byte != '\t') || byte == 0x7f) {
      line += "\\x";
      line += kHex[byte >> 4];
      line += kHex[byte & 0x0f];
    } else {
      line += c;
    }
  }
  return line;
}

void print_error(std::FILE* to, std::string_view program, std::string_view message) {
  std::string line(program);
  line += ": ";
  line += one_line(message);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), to);
  std::fflush(to);
}

}  // namespace message_line

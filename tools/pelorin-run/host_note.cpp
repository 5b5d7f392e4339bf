/*
 * Formats a note to match the log format in force and hands the finished line to write_all in one
 * call.
 */
#include "host_note.h"

#include <unistd.h>

#include <cstdio>

#include "pelorin/host.h"
#include "write_all.h"

namespace pelorin_run {

void write_note(const std::string& text) {
  std::string line;
  if (Pelorin::log_format() == Pelorin::LogFormat::json) {
    line = "{\"note\":\"";
    for (const char c : text) {
      if (static_cast<unsigned char>(c) < 0x20) {
        char code[8];
        std::snprintf(code, sizeof code, "\\u%04x", static_cast<unsigned char>(c));
        line += code;
        continue;
      }
      if (c == '"' || c == '\\') line += '\\';
      line += c;
    }
    line += "\"}\n";
  } else {
    line = "pelorin-run: " + text + "\n";
  }
  // Nothing to do when standard error cannot take it.
  static_cast<void>(write_all(STDERR_FILENO, line.data(), line.size()));
}

}  // namespace pelorin_run

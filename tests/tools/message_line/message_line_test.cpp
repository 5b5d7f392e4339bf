// A message with control bytes in it becomes one whole line.
#include "message_line/message_line.h"

#include <string>

#include <gtest/gtest.h>

namespace message_line {
namespace {

using namespace std::string_literals;

TEST(MessageLine, ControlBytesAreEscapedAndTheRestKept) {
  // The s suffix keeps what follows the NUL, and the space after \x7f ends that escape, which
  // would otherwise take in the e of "esc". Tab and bytes from 0x80 up stay as they are.
  const struct {
    std::string message;
    std::string line;
  } cases[] = {
      {"plain text", "plain text"},
      {"two\nlines", "two\\nlines"},
      {"nul\0after"s, "nul\\x00after"},
      {"cr\rtab\tdel\x7f esc\x1b[2J", "cr\\rtab\tdel\\x7f esc\\x1b[2J"},
      {"caf\xc3\xa9 \xff", "caf\xc3\xa9 \xff"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(one_line(c.message), c.line);
}

TEST(MessageLine, AnErrorIsWrittenAsOneLineAfterTheProgramName) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  print_error(file, "pelorin-run", "cannot make block \"a\nb\": bad\0value"s);
  // A stream open for update must be repositioned between writing and reading.
  std::rewind(file);
  char buffer[256] = {};
  // The string is built from the count, so a raw NUL in the output would not hide what follows it.
  const std::size_t n = std::fread(buffer, 1, sizeof buffer, file);
  std::fclose(file);
  EXPECT_EQ(std::string(buffer, n), "pelorin-run: cannot make block \"a\\nb\": bad\\x00value\n");
}

}  // namespace
}  // namespace message_line

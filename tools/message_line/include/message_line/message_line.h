// A message as one line of standard error: a line feed is written as \n, a
// carriage return as \r, a NUL and every other control byte but the tab as
// \xHH; every other byte as it is. Whoever reads standard error line by line
// sees one error per line, and all of it.
#ifndef MESSAGE_LINE_MESSAGE_LINE_H
#define MESSAGE_LINE_MESSAGE_LINE_H

#include <cstdio>
#include <string>
#include <string_view>

namespace message_line {

std::string one_line(std::string_view message);

// "PROGRAM: MESSAGE\n", the message as one_line makes it, in one write.
void print_error(std::FILE* to, std::string_view program, std::string_view message);

}  // namespace message_line

#endif  // MESSAGE_LINE_MESSAGE_LINE_H

// What a block's name may be, by one rule for the graph file and for the
// one-block command line: not empty, no "." (which parts BLOCK.PORT, so
// that --input and connections can reach every port), and valid UTF-8, since
// every output line carries the name as JSON text, which strict readers
// refuse otherwise.
#ifndef PELORIN_RUN_BLOCK_NAME_H
#define PELORIN_RUN_BLOCK_NAME_H

#include <optional>
#include <string>
#include <string_view>

namespace pelorin_run {

// Why `name` cannot name a block ("is empty", "\"a.b\" holds a \".\"", "is
// not valid UTF-8"), or nothing.
std::optional<std::string> block_name_problem(const std::string& name);

// Whether `text` is UTF-8 as RFC 3629 has it: no overlong forms, no
// surrogates, nothing beyond U+10FFFF.
bool valid_utf8(std::string_view text);

}  // namespace pelorin_run

#endif  // PELORIN_RUN_BLOCK_NAME_H

/*
 * Splits VESK_RUN_PREFIX_LIST at each '|' into the words that precede a program's command.
 */
#include "run_prefix.h"

namespace pelorin_run_test {

std::vector<std::string> build_run_prefix() {
  std::vector<std::string> prefix;
  const std::string list = VESK_RUN_PREFIX_LIST;
  for (std::size_t start = 0; start < list.size();) {
    std::size_t end = list.find('|', start);
    if (end == std::string::npos) end = list.size();
    // Empty pieces are dropped: "a||b" gives a and b.
    if (end > start) prefix.push_back(list.substr(start, end - start));
    start = end + 1;
  }
  return prefix;
}

}  // namespace pelorin_run_test

// A block's name: one rule for the graph file and the command line.
#include "block_name.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace pelorin_run {
namespace {

TEST(BlockName, IsNotEmptyHoldsNoDotAndIsUtf8) {
  const struct {
    std::string name;
    std::optional<std::string> problem;
  } cases[] = {
      {"vesk", std::nullopt},
      {"caf\xc3\xa9", std::nullopt},
      {"\xf0\x9f\x98\x80", std::nullopt},          // U+1F600
      {"\xf4\x8f\xbf\xbf", std::nullopt},          // U+10FFFF, the last
      {"\xef\xbf\xbf", std::nullopt},              // U+FFFF
      {"line\nfeed", std::nullopt},                // written escaped
      {"", "is empty"},
      {"a.b", "\"a.b\" holds a \".\""},
      {".", "\".\" holds a \".\""},
      {"caf\xe9", "is not valid UTF-8"},           // Latin-1
      {"\xc0\xaf", "is not valid UTF-8"},          // overlong "/"
      {"\xe0\x80\xaf", "is not valid UTF-8"},      // overlong, three bytes
      {"\xed\xa0\x80", "is not valid UTF-8"},      // a surrogate
      {"\xf4\x90\x80\x80", "is not valid UTF-8"},  // beyond U+10FFFF
      {"\xf5\x80\x80\x80", "is not valid UTF-8"},
      {"\xc3", "is not valid UTF-8"},              // cut short
      {"\xe2\x82", "is not valid UTF-8"},
      {"\x80", "is not valid UTF-8"},              // a continuation alone
      {"\xc3\x28", "is not valid UTF-8"},
  };
  for (const auto& c : cases) EXPECT_EQ(block_name_problem(c.name), c.problem) << c.name;
}

}  // namespace
}  // namespace pelorin_run

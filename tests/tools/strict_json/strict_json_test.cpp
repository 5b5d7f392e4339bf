// JSON read strictly: each NUL byte, repeated key and text that is no JSON
// refused with its place; keys counted in time in proportion to them; files
// read whole only up to their limit.
#include <sys/stat.h>

#include <fstream>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "strict_json/document.h"
#include "strict_json/repeated_keys.h"
#include "strict_json/text_file.h"
#include "vesk_test/temp_dir.h"

namespace strict_json {
namespace {

using namespace std::string_literals;
using ::testing::HasSubstr;

TEST(RepeatedKeys, AKeyRepeatsOnlyWithinItsOwnObject) {
  RepeatedKeys keys;
  keys.open_object();
  EXPECT_TRUE(keys.add("a"));
  keys.open_object();
  EXPECT_TRUE(keys.add("a"));  // an inner object's keys are its own
  EXPECT_FALSE(keys.add("a"));
  keys.close_object();
  EXPECT_TRUE(keys.add("b"));
  EXPECT_FALSE(keys.add("a"));
  keys.open_object();  // the next object at a depth starts empty
  EXPECT_TRUE(keys.add("b"));
  keys.close_object();
  keys.close_object();
}

TEST(RepeatedKeys, ManyKeysAreFoundRepeatedWhereverTheRepeatIs) {
  RepeatedKeys keys;
  keys.open_object();
  for (int i = 0; i < 100000; ++i) ASSERT_TRUE(keys.add("k" + std::to_string(i))) << i;
  for (const int repeated : {0, 7, 8, 9, 99999}) {
    EXPECT_FALSE(keys.add("k" + std::to_string(repeated))) << repeated;
  }
  keys.close_object();
  keys.open_object();  // the set of the large object is emptied for the next
  EXPECT_TRUE(keys.add("k50000"));
  keys.close_object();
}

TEST(Document, MistakesAreRefusedWithTheirPlace) {
  const struct {
    std::string text;
    std::string message;
  } cases[] = {
      {"\0"s, "line 1, column 1: a NUL byte, which no JSON text holds"},
      {"{\"a\":1}\0 trailing"s, "line 1, column 8: a NUL byte"},
      {"{\"a\":\n \"x\0y\"}"s, "line 2, column 4: a NUL byte"},
      {R"({"a":1,"a":2})", "a: the key is given twice in its object"},
      {R"({"blocks":[{},{"config":{"w":1,"h":2,"w":3}}]})",
       "blocks[1].config.w: the key is given twice in its object"},
      {R"({"l":[[1,2],[3,{"k":1,"k":1}]]})", "l[1][1].k: the key is given twice"},
      {"{\"a\":1,\n \"b\" 2}", "line 2, column 6: not JSON: "},
  };
  for (const auto& c : cases) {
    try {
      parse_document(c.text);
      ADD_FAILURE() << "taken: " << c.message;
    } catch (const DocumentError& e) {
      EXPECT_THAT(e.what(), HasSubstr(c.message));
      EXPECT_EQ(std::string(e.what()).rfind(e.place() + ": ", 0), 0u) << e.what();
    }
  }
}

TEST(Document, WellFormedTextIsTakenWhole) {
  const nlohmann::json root =
      parse_document(R"({"a":[{"k":1},{"k":2}],"b":{"k":{"k":3}},"c":"x\u0000y"})");
  EXPECT_EQ(root["a"][1]["k"], 2);
  EXPECT_EQ(root["b"]["k"]["k"], 3);
  EXPECT_EQ(root["c"].get<std::string>(), "x\0y"s);  // an escaped NUL is text, not a NUL byte
}

TEST(TextFile, IsReadWholeUpToItsLimit) {
  vesk_test::TempDir dir;
  const std::string file = dir.file("graph.json");
  std::ofstream(file) << std::string(1000, 'x');
  EXPECT_EQ(read_text_file(file, 1000).size(), 1000u);
  const struct {
    std::string path;
    std::size_t limit;
    std::string reason;
  } refused[] = {
      {file, 999, "is larger than 999 bytes"},
      {"/dev/zero", 1u << 20, "is larger than 1 MiB"},
      {dir.path(), 1u << 20, "is a directory, not a file"},
      {dir.file("missing"), 1u << 20, "cannot open: No such file or directory"},
  };
  for (const auto& r : refused) {
    try {
      read_text_file(r.path, r.limit);
      ADD_FAILURE() << "read: " << r.path;
    } catch (const TextFileError& e) {
      EXPECT_EQ(std::string(e.what()), r.reason) << r.path;
    }
  }
  EXPECT_EQ(size_text(16u << 20), "16 MiB");
  EXPECT_EQ(size_text(64u << 10), "64 KiB");
  EXPECT_EQ(size_text(1000), "1000 bytes");
}

}  // namespace
}  // namespace strict_json

// pelorin-run given damaged or hostile inputs, run as a user would: a block
// library cut short, graph files with NUL bytes, repeated keys or no end,
// two libraries registering one type, names the output cannot carry. Each
// is refused with exit 2 and one line naming the input and the place.
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "pelorin_run_command.h"

namespace pelorin_run_test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

void write(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// One line on standard error, holding `text`.
void expect_one_line(const Outcome& outcome, const std::string& text) {
  EXPECT_EQ(lines_of(outcome.err).size(), 1u) << outcome.err;
  EXPECT_THAT(outcome.err, HasSubstr(text));
}

TEST(PelorinRunDamagedInput, ACutBlockLibraryIsRefusedNamingItAndWhy) {
  TempDir dir;
  const struct {
    std::string library;
    std::string type;
  } libraries[] = {{kLimit, "ExposureLimitBlock"}, {VESK_PLUGIN_PATH, "VeskBlock"}};
  for (const auto& l : libraries) {
    if (l.library.empty()) continue;  // a build without the plug-in
    const std::string whole = read_file(l.library);
    // Every page from the first to 60,000 bytes, the cut the example was
    // found with, and the last byte alone.
    std::vector<std::size_t> sizes{10000, whole.size() - 1};
    for (std::size_t size = 4096; size <= 60000 && size < whole.size(); size += 4096) sizes.push_back(size);
    for (const std::size_t size : sizes) {
      const std::string cut = dir.file("cut-" + std::to_string(size) + ".so");
      write(cut, whole.substr(0, size));
      const Outcome outcome = run_pelorin({"--plugin", cut, "--block", l.type});
      EXPECT_EQ(outcome.exit_code, 2) << l.library << " cut at " << size << ": " << outcome.err;
      expect_one_line(outcome, "cannot load plug-in " + cut + ": damaged or cut short: ");
    }
  }
}

// Graph files the JSON library alone would take wrongly (stopping at a NUL,
// keeping the last of two keys) or read without end.
TEST(PelorinRunDamagedInput, AMalformedGraphFileIsRefusedWithItsPlace) {
  TempDir dir;
  const std::string file = dir.file("graph.json");
  const std::string block = R"({"name":"echo","type":"EchoBlock"})";
  const struct {
    const char* label;
    std::string text;  // empty: the path alone is the case
    std::string path;
    std::string message;  // after "pelorin-run: PATH: "
  } cases[] = {
      {"nul", "{\"plugins\":[\"" + kEcho + "\"],\n\"blocks\":[" + block + "]}" + std::string(1, '\0') + "]",
       file, "line 2, column " + std::to_string(11 + block.size() + 2) + ": a NUL byte"},
      {"repeated top key", R"({"plugins":["x.so"],"blocks":[],"plugins":["y.so"]})", file,
       "plugins: the key is given twice in its object"},
      {"repeated config key",
       "{\"plugins\":[\"" + kEcho + R"("],"blocks":[{"name":"echo","type":"EchoBlock","config":{"boxes":1,"boxes":2}}]})",
       file, "blocks[0].config.boxes: the key is given twice in its object"},
      {"endless", "", "/dev/zero", "is larger than 16 MiB"},
      {"directory", "", dir.path(), "is a directory, not a file"},
  };
  for (const auto& c : cases) {
    if (!c.text.empty()) write(file, c.text);
    const Outcome outcome = run_pelorin({"--graph", c.path});
    EXPECT_EQ(outcome.exit_code, 2) << c.label << ": " << outcome.err;
    expect_one_line(outcome, "pelorin-run: " + c.path + ": " + c.message);
    EXPECT_EQ(outcome.out, "") << c.label;
  }
}

TEST(PelorinRunDamagedInput, HelpStatesTheGraphFileLimit) {
  const Outcome outcome = run_pelorin({"--help"});
  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_THAT(outcome.out, HasSubstr("a JSON file of at most 16 MiB"));
}

// A second library of the same type (a copy, or the same file listed twice)
// would replace the first one's factory without a word.
TEST(PelorinRunDamagedInput, ATypeRegisteredTwiceIsRefusedNamingBothLibraries) {
  TempDir dir;
  const std::string copy = dir.file("echo-copy.so");
  write(copy, read_file(kEcho));
  for (const std::string& second : {copy, kEcho}) {
    const std::string file = dir.file("graph.json");
    write(file, "{\"plugins\":[\"" + kEcho + "\",\"" + second +
                    R"("],"blocks":[{"name":"echo","type":"EchoBlock"}]})");
    const Outcome outcome = run_pelorin({"--graph", file});
    EXPECT_EQ(outcome.exit_code, 2) << outcome.err;
    expect_one_line(outcome, "pelorin-run: " + file + ": plugins[1]: block type \"EchoBlock\" is "
                             "registered by both plugins[0] (" + kEcho + ") and plugins[1] (" +
                             second + ")");
    EXPECT_EQ(outcome.out, "");
  }
}

// The one-block form's --name by the graph file's rule; a name that is not
// UTF-8 would make every output line one that strict JSON readers refuse.
TEST(PelorinRunDamagedInput, TheOneBlockNameIsCheckedAsAGraphFileName) {
  const struct {
    std::string name;
    std::string message;
  } cases[] = {
      {"", "pelorin-run: --name is empty (see pelorin-run --help)"},
      {"a.b", "pelorin-run: --name \"a.b\" holds a \".\" (see pelorin-run --help)"},
      {"caf\xe9", "pelorin-run: --name is not valid UTF-8 (see pelorin-run --help)"},
      {"\xed\xa0\x80", "pelorin-run: --name is not valid UTF-8"},
  };
  for (const auto& c : cases) {
    const Outcome outcome = run_pelorin({"--plugin", kEcho, "--block", "EchoBlock", "--name", c.name});
    EXPECT_EQ(outcome.exit_code, 2) << c.name << ": " << outcome.err;
    expect_one_line(outcome, c.message);
    EXPECT_EQ(outcome.out, "");
  }
  TempDir dir;
  const std::string file = dir.file("graph.json");
  write(file, "{\"plugins\":[\"" + kEcho + R"("],"blocks":[{"name":"caf\u00e9\ud83d\ude00","type":"EchoBlock","config":{"boxes":0}}]})");
  const Outcome named = run_pelorin({"--graph", file, "--max-messages", "1"}, "a\n");
  EXPECT_EQ(named.exit_code, 0) << named.err;
  EXPECT_THAT(named.out, HasSubstr("{\"block\":\"caf\xc3\xa9\xf0\x9f\x98\x80\",\"port\":"));
}

// A name holding a line feed or a NUL byte, in the message of a factory that
// fails: one line, all of it.
TEST(PelorinRunDamagedInput, AnErrorIsOneWholeLineWhateverTheNameHolds) {
  TempDir dir;
  const struct {
    std::string json_name;
    std::string shown;
  } cases[] = {
      {R"(two\nlines)", R"(two\nlines)"},
      {R"(nul\u0000after)", R"(nul\x00after)"},
      {R"(bell\u0007)", R"(bell\x07)"},
  };
  for (const auto& c : cases) {
    const std::string file = dir.file("graph.json");
    write(file, "{\"plugins\":[\"" + kEcho + R"("],"blocks":[{"name":")" + c.json_name +
                    R"(","type":"EchoBlock","config":{"boxes":"many"}}]})");
    const Outcome outcome = run_pelorin({"--graph", file});
    EXPECT_EQ(outcome.exit_code, 1) << outcome.err;
    expect_one_line(outcome, "cannot make block \"" + c.shown + "\" of type EchoBlock: ");
    EXPECT_THAT(outcome.err, HasSubstr("boxes"));
  }
}

// Run short of memory (the address space limited, as a small camera would
// be), pelorin-run says what ran out, not only the system's "Resource
// temporarily unavailable". The limits span those at which the program
// cannot start its threads to those at which it runs.
TEST(PelorinRunDamagedInput, OutOfMemoryIsSaidSo) {
  if (!MEMORY_LIMITS_APPLY) GTEST_SKIP() << "a sanitizer's runtime needs more address space";
  const std::vector<std::string> command =
      pelorin_run({"--plugin", kEcho, "--block", "EchoBlock", "--set", "boxes=0", "--max-messages", "1"});
  if (command.front() != PELORIN_RUN_PATH) GTEST_SKIP() << "an emulator's own memory is limited too";
  int failed = 0;
  for (int kib = 8000; kib <= 64000; kib += 4000) {
    std::vector<std::string> limited{"/bin/sh", "-c",
                                     "ulimit -v " + std::to_string(kib) + " && exec \"$@\"", "sh"};
    limited.insert(limited.end(), command.begin(), command.end());
    const Outcome outcome = vesk_test::run_to_end(limited, "a\n");
    // 127: the loader could not map the libraries, and the program never ran.
    if (outcome.exit_code == 0 || outcome.exit_code == 127) continue;
    ++failed;
    EXPECT_EQ(outcome.exit_code, 1) << kib << ": " << outcome.err;
    EXPECT_THAT(outcome.err, HasSubstr("pelorin-run: out of memory")) << kib;
  }
  EXPECT_GT(failed, 0) << "no limit was low enough";
}

// The picture file is made at start; a run that fails before it is written
// (the factory, the graph file, the library) leaves no empty file behind.
TEST(PelorinRunDamagedInput, AFailedRunLeavesNoEmptyPicture) {
  TempDir dir;
  const std::string svg = dir.file("run.svg");
  const std::string graph = dir.file("graph.json");
  write(graph, R"({"plugins":["x.so"],"blocks":[],"plugins":[]})");
  const struct {
    const char* label;
    std::vector<std::string> args;
    int exit_code;
  } cases[] = {
      {"factory", {"--plugin", kEcho, "--block", "EchoBlock", "--set", "boxes=many"}, 1},
      {"graph file", {"--graph", graph}, 2},
      {"library", {"--plugin", dir.file("missing.so"), "--block", "EchoBlock"}, 2},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--svg", svg});
    const Outcome outcome = run_pelorin(args);
    EXPECT_EQ(outcome.exit_code, c.exit_code) << c.label << ": " << outcome.err;
    struct stat st {};
    EXPECT_NE(::stat(svg.c_str(), &st), 0) << c.label << ": the empty picture was left behind";
  }
  // A run that ends well keeps its picture.
  const Outcome outcome = run_pelorin(
      {"--plugin", kEcho, "--block", "EchoBlock", "--set", "boxes=1", "--max-messages", "1", "--svg", svg},
      "a\n");
  EXPECT_EQ(outcome.exit_code, 0) << outcome.err;
  EXPECT_THAT(read_file(svg), HasSubstr("<svg"));
}

}  // namespace
}  // namespace pelorin_run_test

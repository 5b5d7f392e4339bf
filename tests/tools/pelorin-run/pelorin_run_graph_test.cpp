// pelorin-run --graph end to end, on the echo test library feeding the
// example ExposureLimitBlock: values passed on in the graph's order, lines
// naming their blocks, and every mistake in the file refused with its place.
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

// With "boxes":1 the block publishes one box at its construction, so a run that makes it and gets
// as far as its loop has that line before any speeds. The tests below count it.
const std::string kEchoBlock = R"({"name":"echo","type":"EchoBlock","config":{"boxes":1}})";
// Both limits show in the expected lines: 2 px at 98 px/s gives 2000000 / 98 = 20408 us, while
// slower or absent objects end at the 40000 us ceiling.
const std::string kLimitBlock =
    R"({"name":"limit","type":"ExposureLimitBlock","config":{"max_blur_px":2,"max_exposure_us":40000}})";
// Valid only while "echo" is listed before "limit"; the Backwards case uses this same connection
// with the blocks swapped to get its refusal.
const std::string kSpeedsToLimit =
    R"({"from":"echo.object_pixel_velocities","to":"limit.object_pixel_velocities"})";

// Shared by the runs that succeed and, through GraphMistakeTest, by the refused ones. Both helpers
// write the same graph.json in the test's folder, so a second call in one test replaces the first
// file.
class GraphRunTest : public ::testing::Test {
 protected:
  // A graph file of both libraries, the first by a path relative to the
  // file's folder, with `blocks` and `connections` as JSON lists' contents.
  std::string graph(const std::string& blocks, const std::string& connections) {
    const std::string file = dir_.file("graph.json");
    // Without a slash in kEcho, rfind gives npos, and npos + 1 wraps to 0, so the whole name is
    // taken.
    const std::string relative_echo = kEcho.substr(kEcho.rfind('/') + 1);
    {
      // The inner scope closes both streams, so the copied library is complete on disk before a
      // run loads it.
      std::ifstream from(kEcho, std::ios::binary);
      std::ofstream to(dir_.file(relative_echo), std::ios::binary);
      to << from.rdbuf();
    }
    std::ofstream out(file);
    // The pieces go in unescaped: a quote or backslash in a library path would break the JSON, and
    // a malformed `blocks` reaches pelorin-run just as given.
    out << R"({"plugins":[")" << relative_echo << R"(",")" << kLimit << R"("],)"
        << "\n" << R"("blocks":[)" << blocks << R"(],"connections":[)" << connections << "]}";
    return file;
  }
  std::string file_with(const std::string& text) {
    const std::string file = dir_.file("graph.json");
    // The temporary stream is closed at the end of this statement, so the text is in the file
    // before its path is returned.
    std::ofstream(file) << text;
    return file;
  }

  TempDir dir_;
};

// The order of the lines is the proof: each limit line comes directly after the echo line with the
// same timestamp, before the next input line is echoed.
TEST_F(GraphRunTest, EachPublicationReachesTheBlockAfterItInTheSamePass) {
  const std::string file = graph(kEchoBlock + "," + kLimitBlock, kSpeedsToLimit);
  // "b" echoes as the speed 98: 2 pixels of blur at 98 px/s is 20408.16 us.
  // Without objects the limit is the longest exposure; "\x01" is a speed of
  // 1, whose quotient, 2000000, is beyond it.
  const Outcome outcome =
      run_pelorin({"--graph", file, "--max-messages", "3"}, std::string("b\n\n\x01\n"));
  EXPECT_EQ(outcome.exit_code, 0) << outcome.err;
  // One construction line and three pairs make seven. Neither the construction's publication nor
  // the limit's lines use up the 3 messages: if the limit's counted, the third message would fall
  // in the second pass and the last pair would be missing.
  EXPECT_EQ(lines_of(outcome.out),
            (std::vector<std::string>{
                R"({"block":"echo","port":"object_bounding_boxes","count":1,"boxes":[[-0.5,-0.5,1,1]]})",
                R"({"block":"echo","port":"object_pixel_velocities","timestamp":1,"values":[98]})",
                R"({"block":"limit","port":"exposure_limit","timestamp":1,"fastest_px_s":98,"exposure_us":20408})",
                R"({"block":"echo","port":"object_pixel_velocities","timestamp":2,"values":[]})",
                R"({"block":"limit","port":"exposure_limit","timestamp":2,"fastest_px_s":0,"exposure_us":40000})",
                R"({"block":"echo","port":"object_pixel_velocities","timestamp":3,"values":[1]})",
                R"({"block":"limit","port":"exposure_limit","timestamp":3,"fastest_px_s":1,"exposure_us":40000})"}));
}

// Two input lines are offered but one message allowed. The limit's line for timestamp 1 must still
// appear, and nothing for the second "b".
TEST_F(GraphRunTest, MaxMessagesEndsAfterThePassThatMadeTheLastOne) {
  const std::string file = graph(kEchoBlock + "," + kLimitBlock, kSpeedsToLimit);
  const Outcome outcome = run_pelorin({"--graph", file, "--max-messages", "1"}, "b\nb\n");
  EXPECT_EQ(outcome.exit_code, 0) << outcome.err;
  const auto lines = lines_of(outcome.out);
  // Construction, speeds, limit. Asserted, not expected, because lines[2] is read next.
  ASSERT_EQ(lines.size(), 3u) << outcome.out;
  EXPECT_THAT(lines[2], HasSubstr(R"("block":"limit","port":"exposure_limit","timestamp":1,)"));
  EXPECT_THAT(outcome.err, HasSubstr("EchoBlock destroyed"));
}

TEST_F(GraphRunTest, InputFeedsTheChosenTextPortAndIsRequiredWithSeveral) {
  // Two echo blocks with unconnected text ports, so standard input has two possible destinations.
  const std::string two = kEchoBlock + R"(,{"name":"other","type":"EchoBlock","config":{"boxes":0}})";
  const Outcome chosen =
      run_pelorin({"--graph", graph(two, ""), "--input", "other.text", "--max-messages", "1"},
                  "b\n");
  EXPECT_EQ(chosen.exit_code, 0) << chosen.err;
  EXPECT_THAT(chosen.out,
              HasSubstr(R"({"block":"other","port":"object_pixel_velocities","timestamp":1,)"));
  // The unchosen block still publishes its boxes at construction, so its absence is checked on the
  // speeds port alone.
  EXPECT_THAT(chosen.out, Not(HasSubstr(R"({"block":"echo","port":"object_pixel_velocities")")));

  // The duration bounds the run should it start instead of being refused.
  const Outcome unchosen = run_pelorin({"--graph", graph(two, ""), "--duration", "0.5"});
  EXPECT_EQ(unchosen.exit_code, 2);
  EXPECT_THAT(unchosen.err, HasSubstr("standard input could feed echo.text, other.text: choose "
                                      "one with --input BLOCK.PORT"));
}

TEST_F(GraphRunTest, BlocksAreDestroyedInTheReverseOrderOfTheFile) {
  const std::string file =
      graph(kEchoBlock + R"(,{"name":"quiet","type":"QuietBlock"})", "");
  const Outcome outcome = run_pelorin({"--graph", file, "--duration", "0.2"});
  EXPECT_EQ(outcome.exit_code, 0) << outcome.err;
  const std::size_t quiet = outcome.err.find("QuietBlock destroyed");
  const std::size_t echo = outcome.err.find("EchoBlock destroyed");
  // npos is the largest size_t, so without these checks a missing EchoBlock line would satisfy the
  // comparison below.
  ASSERT_NE(quiet, std::string::npos) << outcome.err;
  ASSERT_NE(echo, std::string::npos) << outcome.err;
  EXPECT_LT(quiet, echo) << outcome.err;
}

// The file itself is well formed and the failure comes from the block's own construction, hence
// status 1, not the 2 of a mistake in the file.
TEST_F(GraphRunTest, ABlockThatCannotBeMadeExitsOneAfterTheOnesMadeAreDestroyed) {
  const std::string file = graph(
      kEchoBlock + R"(,{"name":"limit","type":"ExposureLimitBlock","config":{"max_blur_px":0}})",
      "");
  const Outcome outcome = run_pelorin({"--graph", file});
  EXPECT_EQ(outcome.exit_code, 1) << outcome.err;
  EXPECT_THAT(outcome.err, HasSubstr("pelorin-run: " + file + ": blocks[1]: cannot make block "
                                     "\"limit\" of type ExposureLimitBlock: configuration key "
                                     "\"max_blur_px\": 0 is not at least 1\n"));
  EXPECT_THAT(outcome.err, HasSubstr("EchoBlock destroyed"));
  // The echo block was made and has its construction's boxes, yet no line is written when a later
  // block fails.
  EXPECT_EQ(outcome.out, "");
}

struct Mistake {
  // Also the test's name in the suite, so it must be unique and hold only letters and digits.
  const char* label;
  // The blocks and the connections, or the whole file when `whole` is set.
  std::string blocks;
  std::string connections;
  // Empty means the file is built by graph(), so an entirely empty file cannot be expressed as a
  // case.
  std::string whole;
  // After "FILE: ".
  std::string message;
};

// WithParamInterface adds just the parameter; TestWithParam would bring in a second
// ::testing::Test beside GraphRunTest's.
class GraphMistakeTest : public GraphRunTest, public ::testing::WithParamInterface<Mistake> {};

TEST_P(GraphMistakeTest, IsRefusedWithItsPlaceAndExitStatus2) {
  const Mistake& mistake = GetParam();
  const std::string file = mistake.whole.empty() ? graph(mistake.blocks, mistake.connections)
                                                 : file_with(mistake.whole);
  // No duration or message limit is given: the refusal alone has to end the run.
  const Outcome outcome = run_pelorin({"--graph", file});
  EXPECT_EQ(outcome.exit_code, 2) << outcome.err;
  // Matched as a beginning, so a case may stop before words that come from elsewhere, as NotJson
  // does after "not JSON: ".
  EXPECT_THAT(outcome.err, HasSubstr("pelorin-run: " + file + ": " + mistake.message));
  // Nothing is run: no block made, or the made ones destroyed before the exit.
  EXPECT_EQ(lines_of(outcome.out).size(), 0u) << outcome.out;
}

// Built from the two strings above during static initialisation, which follows the order in this
// file, so it must stay below them.
const std::string kBoth = kEchoBlock + "," + kLimitBlock;

// Indices count from 0, so a fault in the second block is blocks[1]. In NotJson the second line
// has two spaces, the eight characters of "blocks" with its quotes and one space, which puts the
// stray bracket at column 12. 2147483648 is one more than the largest signed 32-bit integer.
INSTANTIATE_TEST_SUITE_P(
    Files, GraphMistakeTest,
    ::testing::Values(
        Mistake{"NotJson", "", "", "{\"plugins\":[],\n  \"blocks\" [",
                "line 2, column 12: not JSON: "},
        Mistake{"UnknownKey", "", "", R"({"plugins":["x.so"],"blocks":[],"colour":1})",
                "colour: is not a known key"},
        Mistake{"UnknownBlockKey", R"({"name":"echo","type":"EchoBlock","size":1})", "", "",
                "blocks[0].size: is not a known key"},
        Mistake{"MissingPlugin", "", "", R"({"plugins":["absent.so"],"blocks":[{"name":"a","type":"T"}]})",
                "plugins[0]: cannot load plug-in "},
        Mistake{"UnregisteredType", kEchoBlock + R"(,{"name":"limit","type":"NoSuchBlock"})", "", "",
                "blocks[1].type: block type \"NoSuchBlock\" is not registered by the graph's plug-ins"},
        Mistake{"FloatConfig", R"({"name":"echo","type":"EchoBlock","config":{"boxes":1.5}})", "", "",
                "blocks[0].config.boxes: needs an integer within 32 bits, a boolean or a text"},
        Mistake{"ConfigBeyond32Bits", R"({"name":"echo","type":"EchoBlock","config":{"boxes":2147483648}})",
                "", "", "blocks[0].config.boxes: needs an integer within 32 bits"},
        Mistake{"EmptyName", R"({"name":"","type":"EchoBlock"})", "", "",
                "blocks[0].name: needs a text that is not empty"},
        Mistake{"NameWithADot", R"({"name":"e.1","type":"EchoBlock"})", "", "",
                "blocks[0].name: \"e.1\" holds a \".\""},
        Mistake{"RepeatedName", kEchoBlock + "," + kEchoBlock, "", "",
                "blocks[1].name: \"echo\" is the name of an earlier block"},
        Mistake{"UnknownBlockInConnection", kBoth,
                R"({"from":"nobody.object_pixel_velocities","to":"limit.object_pixel_velocities"})", "",
                "connections[0].from: no block \"nobody\""},
        Mistake{"UnknownPort", kBoth, R"({"from":"echo.object_pixel_velocities","to":"limit.speeds"})",
                "", "connections[0].to: block \"limit\" has no in-port \"speeds\""},
        Mistake{"DifferentDatatypes", kBoth,
                R"({"from":"echo.object_bounding_boxes","to":"limit.object_pixel_velocities"})", "",
                "connections[0]: \"echo.object_bounding_boxes\" (/prefix/well-known.a(ffff)/bounding_box) "
                "cannot feed \"limit.object_pixel_velocities\" (/prefix/well-known.vft/pixel_vel): "
                "different datatype paths"},
        Mistake{"FedTwice", kBoth, kSpeedsToLimit + "," + kSpeedsToLimit, "",
                "connections[1].to: \"limit.object_pixel_velocities\" is fed already"},
        Mistake{"Backwards", kLimitBlock + "," + kEchoBlock, kSpeedsToLimit, "",
                "connections[0].to: \"echo.object_pixel_velocities\" cannot feed "
                "\"limit.object_pixel_velocities\": block \"limit\" is not listed after \"echo\""}),
    [](const ::testing::TestParamInfo<Mistake>& info) { return std::string(info.param.label); });

// g.json is never written here, so the expected message has to come from the options themselves
// and not from reading the graph. "x=1" merely gives each option a value.
TEST(GraphOptionsTest, TheOneBlockOptionsAreRefusedBesideAGraph) {
  for (const char* option : {"--plugin", "--block", "--name", "--set"}) {
    const Outcome outcome = run_pelorin({"--graph", "g.json", option, "x=1"});
    EXPECT_EQ(outcome.exit_code, 2) << option;
    EXPECT_THAT(outcome.err, HasSubstr(std::string(option) + " cannot be given with --graph"));
  }
}

}  // namespace
}  // namespace pelorin_run_test

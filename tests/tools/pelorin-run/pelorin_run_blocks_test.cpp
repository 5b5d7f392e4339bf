// Blocks of one's own in pelorin-run, end to end: a declared payload and a
// text port written with their values, a note for an undeclared datatype,
// --plot's refusals and plots, and --describe.
#include <signal.h>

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

// The graph's third plug-in. kEcho and kLimit supply the other two block types, so MixedBlock
// comes from this one.
const std::string kRecording = RECORDING_PLUGIN_PATH;

// One member of the "datatypes" object, without the braces around it, which graph() adds. The
// uint64 follows two one-byte fields and the arrays sit between scalars, so the layout's offsets
// have to allow for each field's size.
const std::string kMixedDatatype =
    R"("/prefix/test.u/mixed":[{"name":"flag","type":"bool"},{"name":"small","type":"int8"},)"
    R"({"name":"big","type":"uint64"},{"name":"triple","type":"float","length":3},)"
    R"({"name":"pair","type":"int16","length":2},{"name":"ratio","type":"double"},)"
    R"({"name":"tail","type":"uint8"}])";

// Gives each test a directory of its own, as GoogleTest makes a new fixture object per test.
// graph() writes the same file name there and returns its path, to be passed to --graph.
class OwnBlocksTest : public ::testing::Test {
 protected:
  // The echo block feeding the example block, and the mixed block beside
  // them, its payload declared.
  std::string graph() {
    const std::string file = dir_.file("graph.json");
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before pelorin-run opens it.
    std::ofstream(file)
        << R"({"plugins":[")" << kEcho << R"(",")" << kLimit << R"(",")" << kRecording
        << R"("],"blocks":[{"name":"echo","type":"EchoBlock","config":{"boxes":1}},)"
        << R"({"name":"limit","type":"ExposureLimitBlock","config":{"max_blur_px":2,)"
        << R"("max_exposure_us":40000}},{"name":"mixed","type":"MixedBlock"}],)"
        << R"("connections":[{"from":"echo.object_pixel_velocities",)"
        << R"("to":"limit.object_pixel_velocities"}],"datatypes":{)" << kMixedDatatype << "}}";
    return file;
  }

  TempDir dir_;
};

TEST_F(OwnBlocksTest, ADeclaredPayloadAndATextAreWrittenWithTheirValues) {
  // Only the mixed block is fed. The echo block still contributes the first expected line, boxes
  // without a timestamp because no speeds went before them, and the limit block, receiving no
  // speeds, writes nothing.
  ChildProcess run(pelorin_run({"--graph", graph(), "--input", "mixed.text"}));
  ASSERT_TRUE(run.send("1\n2\n3 \"q\"\t\\\n"));
  // SIGTERM must not overtake the input, so the test waits for the third text first. That
  // message's secret line still follows the awaited one, which is why the lines are compared only
  // after the exit.
  ASSERT_TRUE(run.wait_for_line(Stream::out, vesk_test::contains("\"text\":\"3 ")));
  run.signal(SIGTERM);
  ASSERT_EQ(run.wait_exit(), 0) << run.text(Stream::err);
  // Without a layout the line names the datatype in place of values, so it is the same for all
  // three messages.
  const std::string secret =
      R"({"block":"mixed","port":"secret","datatype":"/prefix/test.u/undeclared"})";
  // The values follow the message number n: small is -n, big is 2^63 + n, the pair starts at
  // -32768 + n and tail is 255 - n. For n = 1 that gives -1, 9223372036854775809, -32767 and 254.
  // A double could not hold big exactly, so it has to be printed as an integer.
  EXPECT_EQ(run.lines(Stream::out),
            (std::vector<std::string>{
                R"({"block":"echo","port":"object_bounding_boxes","count":1,"boxes":[[-0.5,-0.5,1,1]]})",
                R"({"block":"mixed","port":"mixed","flag":true,"small":-1,"big":9223372036854775809,)"
                R"("triple":[0.25,-1,0.1],"pair":[-32767,1],"ratio":0.1,"tail":254})",
                R"({"block":"mixed","port":"said","text":"1"})", secret,
                R"({"block":"mixed","port":"mixed","flag":false,"small":-2,"big":9223372036854775810,)"
                R"("triple":[0.5,-2,0.1],"pair":[-32766,2],"ratio":0.2,"tail":253})",
                R"({"block":"mixed","port":"said","text":"2"})", secret,
                R"({"block":"mixed","port":"mixed","flag":true,"small":-3,"big":9223372036854775811,)"
                R"("triple":[0.75,-3,0.1],"pair":[-32765,3],"ratio":0.3,"tail":252})",
                R"({"block":"mixed","port":"said","text":"3 \"q\"\t\\"})", secret}));
  // One note at start for the one port whose datatype nothing declares.
  const std::string err = run.text(Stream::err);
  const std::string note =
      "pelorin-run: block \"mixed\" port \"secret\" publishes /prefix/test.u/undeclared, a "
      "datatype pelorin-run does not know";
  EXPECT_THAT(err, HasSubstr(note));
  // The first and last match coincide only if the note appears once. Both would also be equal if
  // it were absent, so the check before this one is needed too.
  EXPECT_EQ(err.find(note), err.rfind(note)) << err;
  EXPECT_THAT(err, HasSubstr("declare its layout in the graph file's \"datatypes\" key"));
  EXPECT_THAT(err, Not(HasSubstr("port \"mixed\" publishes")));
}

// The plot text serves twice, as the --plot argument and inside the expected error. The message
// may be just the start of what follows it, since it is matched as a substring.
struct PlotMistake {
  const char* label;
  std::string plot;
  std::string message;
};

// GoogleTest finds this by the type's namespace and shows a failing parameter as its label instead
// of its raw bytes.
void PrintTo(const PlotMistake& c, std::ostream* out) { *out << c.label; }

class PlotMistakeTest : public OwnBlocksTest, public ::testing::WithParamInterface<PlotMistake> {};

TEST_P(PlotMistakeTest, ExitsWithStatus2NamingWhatIsMissing) {
  const PlotMistake& c = GetParam();
  // --svg is passed because --plot without it is refused for that reason alone, before the mistake
  // under test could show.
  const Outcome outcome = run_pelorin({"--graph", graph(), "--input", "mixed.text", "--svg",
                                       dir_.file("p.svg"), "--plot", c.plot});
  EXPECT_EQ(outcome.exit_code, 2) << outcome.err;
  EXPECT_THAT(outcome.err, HasSubstr("pelorin-run: --plot " + c.plot + ": " + c.message));
  // The blocks were made and destroyed without a run.
  EXPECT_EQ(outcome.out, "");
  EXPECT_THAT(outcome.err, HasSubstr("EchoBlock destroyed"));
}

// The mistakes go down the name from block to port to field. An in-port counts as no out-port, and
// a text, an array or a bool exists in its layout but is not a single number, so it gets the same
// answer as a missing field. The labels become test names, so they must be unique and free of
// spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Plots, PlotMistakeTest,
    ::testing::Values(
        PlotMistake{"NoBlock", "nobody.exposure_limit.exposure_us", "no block \"nobody\""},
        PlotMistake{"NoPort", "limit.speeds.timestamp", "block \"limit\" has no out-port \"speeds\""},
        PlotMistake{"AnInPort", "limit.object_pixel_velocities.timestamp",
                    "block \"limit\" has no out-port \"object_pixel_velocities\""},
        PlotMistake{"NoField", "limit.exposure_limit.blur",
                    "\"limit.exposure_limit\" has no numeric field \"blur\" to plot; its numeric "
                    "fields: timestamp, fastest_px_s, exposure_us"},
        PlotMistake{"AText", "mixed.said.text", "\"mixed.said\" has no numeric field \"text\""},
        PlotMistake{"AnArray", "mixed.mixed.triple", "\"mixed.mixed\" has no numeric field \"triple\""},
        PlotMistake{"ABool", "mixed.mixed.flag", "\"mixed.mixed\" has no numeric field \"flag\""},
        PlotMistake{"Undeclared", "mixed.secret.hidden",
                    "the datatype of \"mixed.secret\", /prefix/test.u/undeclared, is neither"},
        PlotMistake{"NotThreeParts", "limit.exposure_us", "needs BLOCK.PORT.FIELD"}),
    [](const ::testing::TestParamInfo<PlotMistake>& info) { return info.param.label; });

// The plot has its three parts, so its shape is not what is refused.
TEST(PlotOptionTest, NeedsAPicture) {
  const Outcome outcome =
      run_pelorin({"--plugin", kEcho, "--block", "EchoBlock", "--plot", "vesk.a.b"});
  EXPECT_EQ(outcome.exit_code, 2);
  EXPECT_THAT(outcome.err, HasSubstr("--plot needs --svg"));
}

// The input holds three lines, the second of them empty. The empty one counts as a text as well,
// or the title below could not say 3 publications.
TEST_F(OwnBlocksTest, EachPlottedFieldHasItsPlotInThePicture) {
  const std::string svg_path = dir_.file("p.svg");
  // Three speeds from the echo block: three exposure limits.
  const Outcome outcome = run_pelorin(
      {"--graph", graph(), "--input", "echo.text", "--svg", svg_path, "--max-messages", "3",
       "--plot", "limit.exposure_limit.exposure_us", "--plot", "mixed.mixed.ratio"},
      "b\n\n\x01\n");
  ASSERT_EQ(outcome.exit_code, 0) << outcome.err;
  const std::string svg = read_file(svg_path);
  EXPECT_THAT(svg, HasSubstr(">limit.exposure_limit.exposure_us (3 publications)</text>"));
  EXPECT_THAT(svg, HasSubstr("<polyline class=\"plot\" points=\""));
  // 40000 us is the longest the plot reaches.
  EXPECT_THAT(svg, HasSubstr("text-anchor=\"end\">40000</text>"));
  // The input goes to echo.text alone, so the mixed block never publishes; its plot is kept, with
  // a count of 0.
  EXPECT_THAT(svg, HasSubstr(">mixed.mixed.ratio (0 publications)</text>"));
  // The match is exact in case and spacing, so the plot title's "exposure_limit" does not trip it.
  EXPECT_THAT(svg, Not(HasSubstr("Exposure limit")));
}

// The end of the echo block's description, shared by both describe tests. It closes the block's
// object itself, so the caller supplies what comes before, including the comma.
const std::string kEchoPorts =
    R"("ports":[{"name":"tick","direction":"event","datatype":""},)"
    R"({"name":"text","direction":"in","datatype":"/prefix/well-known.s/string_type"},)"
    R"({"name":"object_pixel_velocities","direction":"out","datatype":"/prefix/well-known.vft/pixel_vel"},)"
    R"({"name":"object_bounding_boxes","direction":"out","datatype":"/prefix/well-known.a(ffff)/bounding_box"}]})";

TEST_F(OwnBlocksTest, DescribeListsEachBlockAndRunsNothing) {
  const Outcome outcome = run_pelorin({"--graph", graph(), "--describe"}, "b\n");
  ASSERT_EQ(outcome.exit_code, 0) << outcome.err;
  // The whole output is compared, so a single published line would fail the test, even with text
  // waiting on standard input. Config values come out as strings, the graph's number 1 as "1", and
  // a block without a config shows an empty object.
  EXPECT_EQ(
      lines_of(outcome.out),
      (std::vector<std::string>{
          R"({"block":"echo","type":"EchoBlock","config":{"boxes":"1"},)" + kEchoPorts,
          R"({"block":"limit","type":"ExposureLimitBlock","config":{"max_blur_px":"2","max_exposure_us":"40000"},)"
          R"("ports":[{"name":"object_pixel_velocities","direction":"in","datatype":"/prefix/well-known.vft/pixel_vel"},)"
          R"({"name":"exposure_limit","direction":"out","datatype":"/prefix/well-known.fut/exposure_limit"}]})",
          R"({"block":"mixed","type":"MixedBlock","config":{},)"
          R"("ports":[{"name":"text","direction":"in","datatype":"/prefix/well-known.s/string_type"},)"
          R"({"name":"mixed","direction":"out","datatype":"/prefix/test.u/mixed"},)"
          R"({"name":"said","direction":"out","datatype":"/prefix/well-known.s/string_type"},)"
          R"({"name":"secret","direction":"out","datatype":"/prefix/test.u/undeclared"}]})"}));
  // Made and destroyed; no note of the run's.
  EXPECT_THAT(outcome.err, HasSubstr("EchoBlock destroyed"));
  // The undeclared datatype of the secret port is listed above like the others, without the note
  // that a run gives.
  EXPECT_THAT(outcome.err, Not(HasSubstr("does not know")));
}

TEST(DescribeOptionTest, DescribesTheOneBlockOfTheCommandLine) {
  // boxes is set twice and the later 3 replaces the 2, whereas a graph file with a repeated key is
  // refused. The value "x y" keeps its space.
  const Outcome outcome =
      run_pelorin({"--plugin", kEcho, "--block", "EchoBlock", "--name", "e", "--set", "boxes=2",
                   "--set", "extra=x y", "--set", "boxes=3", "--describe"});
  ASSERT_EQ(outcome.exit_code, 0) << outcome.err;
  EXPECT_EQ(lines_of(outcome.out),
            std::vector<std::string>{
                R"({"block":"e","type":"EchoBlock","config":{"boxes":"3","extra":"x y"},)" +
                kEchoPorts});
}

}  // namespace
}  // namespace pelorin_run_test

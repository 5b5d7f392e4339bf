// pelorin-run with the real plug-in, without a scene service: what a user
// sees of construction, configuration errors and the exposure input.
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "pelorin_run_command.h"

namespace pelorin_run_test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

const std::string kPlugin = VESK_PLUGIN_PATH;

class VeskRunTest : public ::testing::Test {
 protected:
  // The block looks for its service here and finds nothing; never the
  // user's own runtime directory.
  std::map<std::string, std::string> environment() const {
    return {{"VIDEO_SCENE_RUNTIME_DIR", runtime_dir_.path()}};
  }

  Outcome run(std::vector<std::string> settings, std::vector<std::string> more = {},
              const std::string& input = "") {
    std::vector<std::string> args = {"--plugin", kPlugin, "--block", "VeskBlock"};
    for (const auto& setting : settings) {
      args.push_back("--set");
      args.push_back(setting);
    }
    args.insert(args.end(), more.begin(), more.end());
    return run_pelorin(args, input, environment());
  }

  TempDir runtime_dir_;
};

const std::vector<std::string> kFullConfiguration = {"width=640", "height=480",
                                                     "channel_num=1", "debug_box=true"};

// The subscriber library's trace on a FIFO that nobody reads held every
// call of the library, the block's destructor among them, so that the run
// outlived its --duration: the trace is refused, and the run ends on time.
TEST_F(VeskRunTest, ATraceOnAFifoWithoutReaderIsRefusedAndTheRunEnds) {
  const std::string fifo = runtime_dir_.file("trace");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto env = environment();
  env["VIDEO_SCENE_SUBSCRIBER_TRACE"] = fifo;
  std::vector<std::string> args = {"--plugin", kPlugin, "--block", "VeskBlock", "--duration", "1"};
  for (const auto& setting : kFullConfiguration) {
    args.push_back("--set");
    args.push_back(setting);
  }
  const Outcome outcome = run_pelorin(args, "", env);
  EXPECT_EQ(outcome.exit_code, 0) << outcome.err;
  EXPECT_THAT(outcome.err,
              HasSubstr("cannot open trace file " + fifo + ": No such device or address"));
}

TEST_F(VeskRunTest, PublishesTheDebugBoxAtConstruction) {
  const Outcome outcome = run(kFullConfiguration, {"--duration", "1"});
  EXPECT_EQ(outcome.exit_code, 0) << outcome.err;
  EXPECT_EQ(lines_of(outcome.out),
            std::vector<std::string>{
                "{\"block\":\"vesk\",\"port\":\"object_bounding_boxes\",\"count\":1,"
                "\"boxes\":[[-0.5,-0.5,1,1]]}"});
}

// Any text but the two bytes "on" switches off: "off", and "of", which has
// the length of "on" and its first byte. The text after "on" switches off
// again: the run ends after its pair, and whatever "on" published would
// come between the two pairs.
class VeskOffTest : public VeskRunTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(VeskOffTest, OffClearsBothOutputsAndOnPublishesNothingByItself) {
  const std::string off = GetParam();
  const Outcome outcome =
      run(kFullConfiguration, {"--max-messages", "2"}, off + "\non\n" + off + "\n");
  EXPECT_EQ(outcome.exit_code, 0) << outcome.err;
  const std::string cleared_pair[] = {
      "{\"block\":\"vesk\",\"port\":\"object_pixel_velocities\",\"cleared\":true,"
      "\"timestamp\":0,\"values\":[]}",
      "{\"block\":\"vesk\",\"port\":\"object_bounding_boxes\",\"cleared\":true,"
      "\"timestamp\":0,\"count\":0,\"boxes\":[]}"};
  EXPECT_EQ(lines_of(outcome.out),
            (std::vector<std::string>{
                "{\"block\":\"vesk\",\"port\":\"object_bounding_boxes\",\"count\":1,"
                "\"boxes\":[[-0.5,-0.5,1,1]]}",
                cleared_pair[0], cleared_pair[1], cleared_pair[0], cleared_pair[1]}));
}

INSTANTIATE_TEST_SUITE_P(Texts, VeskOffTest, ::testing::Values("off", "of"));

// Without a service the host says what it waits for; once the user switched
// the outputs off, it says that instead, and "on" brings the service back.
TEST_F(VeskRunTest, TheSilenceNoteNamesTheSwitchedOffOutputs) {
  std::vector<std::string> args = {"--plugin", kPlugin, "--block", "VeskBlock"};
  for (const auto& setting : kFullConfiguration) {
    args.push_back("--set");
    args.push_back(setting);
  }
  ChildProcess run(pelorin_run(args), environment());
  ASSERT_TRUE(run.send_line("off"));
  const auto off = run.wait_for_line(
      Stream::err, is_silence_note("the outputs are switched off (input \"off\"), the input "
                                   "line on switches them on"));
  ASSERT_TRUE(off) << run.text(Stream::err);
  ASSERT_TRUE(run.send_line("on"));
  // With the socket it looks for, so that another runtime directory shows.
  const auto on = run.wait_for_line(
      Stream::err,
      is_silence_note("waiting for the video scene service on channel 1 at " +
                      runtime_dir_.path() + "/channel-1.sock"),
      vesk_test::kPatience, *off + 1);
  EXPECT_TRUE(on) << run.text(Stream::err);
  run.signal(SIGTERM);
  EXPECT_EQ(run.wait_exit(), 0) << run.text(Stream::err);
  // Nothing switched the outputs off again.
  const std::vector<std::string> lines = run.lines(Stream::err);
  for (std::size_t i = on.value_or(lines.size()); i < lines.size(); ++i) {
    EXPECT_THAT(lines[i], Not(HasSubstr("switched off")));
  }
}

TEST_F(VeskRunTest, MaxMessagesCountsTheClearedSpeeds) {
  const Outcome outcome = run(kFullConfiguration, {"--max-messages", "2"}, "off\nx\nmore\n");
  EXPECT_EQ(outcome.exit_code, 0) << outcome.err;
  EXPECT_EQ(lines_of(outcome.out).size(), 5u);
}

struct ConfigurationCase {
  const char* label;
  std::vector<std::string> settings;
  std::string named;
};

void PrintTo(const ConfigurationCase& c, std::ostream* out) { *out << c.label; }

class VeskConfigurationTest : public VeskRunTest,
                              public ::testing::WithParamInterface<ConfigurationCase> {};

TEST_P(VeskConfigurationTest, ABadValueExitsOneNamingTheKey) {
  const Outcome outcome = run(GetParam().settings, {"--duration", "5"});
  EXPECT_EQ(outcome.exit_code, 1);
  EXPECT_THAT(outcome.err, HasSubstr("pelorin-run: cannot make block \"vesk\" of type "
                                     "VeskBlock: configuration key \"" +
                                     GetParam().named + "\""));
  EXPECT_EQ(outcome.out, "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VeskConfigurationTest,
    ::testing::Values(
        ConfigurationCase{"MalformedWidth",
                          {"width=abc", "height=480", "channel_num=1", "debug_box=false"},
                          "width"},
        ConfigurationCase{"MissingChannel", {"width=640", "height=480", "debug_box=false"},
                          "channel_num"},
        ConfigurationCase{"MalformedDebugBox",
                          {"width=640", "height=480", "channel_num=1", "debug_box=yes"},
                          "debug_box"}),
    [](const ::testing::TestParamInfo<ConfigurationCase>& info) { return info.param.label; });

TEST_F(VeskRunTest, AnUnknownOptionExitsTwo) {
  const Outcome outcome = run(kFullConfiguration, {"--colour", "blue"});
  EXPECT_EQ(outcome.exit_code, 2);
  EXPECT_THAT(outcome.err, HasSubstr("unknown option \"--colour\""));
}

TEST_F(VeskRunTest, AnUnknownBlockTypeExitsTwoListingVeskBlock) {
  const Outcome outcome =
      run_pelorin({"--plugin", kPlugin, "--block", "Vesk"}, "", environment());
  EXPECT_EQ(outcome.exit_code, 2);
  EXPECT_THAT(outcome.err, HasSubstr("block type \"Vesk\" is not registered by " + kPlugin +
                                     "; registered types: VeskBlock\n"));
}

TEST_F(VeskRunTest, APluginPathThatDoesNotLoadExitsTwo) {
  const Outcome outcome =
      run_pelorin({"--plugin", kPlugin + ".missing", "--block", "VeskBlock"}, "", environment());
  EXPECT_EQ(outcome.exit_code, 2);
  EXPECT_THAT(outcome.err, HasSubstr("pelorin-run: cannot load plug-in " + kPlugin + ".missing"));
}

}  // namespace
}  // namespace pelorin_run_test

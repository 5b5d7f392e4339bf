// pelorin-run end to end, on the echo test library: the host's mechanics
// without the real block.
#include <signal.h>

#include <chrono>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "pelorin_run_command.h"
#include "xml_check.h"

namespace pelorin_run_test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Starts the pelorin-run program as a child process with the echo plug-in and checks its exit
// status, the JSON lines on standard output and the notes on standard error. Tests that need just
// the end result go through run_pelorin and its Outcome; tests that must act during the run hold a
// ChildProcess, wait for a line, then send a signal. The expected output comes from kBoxesLine,
// published when the block is made, followed by speeds_line for the calls on the input. Argument
// lists come from echo_args, which gives a block that can be made, or from with_plugin, which
// leaves the configuration to the caller. The parameterized suites keep one case struct each,
// whose label names the test.
const std::string kPlugin = ECHO_PLUGIN_PATH;
// What the echo block publishes on construction with boxes=2: two boxes of the same size, the
// second 0.25 further right. The line has no timestamp, and its block name is the default "vesk"
// because echo_args passes no --name.
const std::string kBoxesLine =
    "{\"block\":\"vesk\",\"port\":\"object_bounding_boxes\",\"count\":2,\"boxes\":"
    "[[-0.5,-0.5,1,1],[-0.25,-0.5,1,1]]}";

// The options in more come after a complete, valid configuration, so a test can add limits or
// further settings, or a single faulty option that is then the one thing wrong with the command
// line.
std::vector<std::string> echo_args(std::vector<std::string> more) {
  std::vector<std::string> args = {"--plugin", kPlugin, "--block", "EchoBlock",
                                   "--set", "boxes=2"};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// The echo block answers a line of text with its bytes as decimal numbers, so "off" becomes
// "111,102,102". The caller passes values already joined by commas; an empty string gives
// "values":[]. In the runs below the timestamp is the number of the call, starting at 1.
std::string speeds_line(int timestamp, const std::string& values) {
  return "{\"block\":\"vesk\",\"port\":\"object_pixel_velocities\",\"timestamp\":" +
         std::to_string(timestamp) + ",\"values\":[" + values + "]}";
}

// No input and no message limit: the half second of --duration is what ends the run, and the boxes
// line must be there although no processing call was made for a text.
TEST(PelorinRunTest, WritesTheConstructionPublicationFirst) {
  const Outcome outcome = run_pelorin(echo_args({"--duration", "0.5"}));
  EXPECT_EQ(outcome.exit_code, 0) << outcome.err;
  EXPECT_EQ(lines_of(outcome.out), std::vector<std::string>{kBoxesLine});
}

// One run of the echo block to its end: what it publishes for its input.
struct EchoRunCase {
  const char* label;
  // Added after those of echo_args; each case needs a limit here, since the end of the input does
  // not stop the program.
  std::vector<std::string> options;
  // Given to standard input byte for byte, so a case decides itself whether its last line ends
  // with a line feed.
  std::string input;
  // The whole of standard output in order, the construction line included; an extra line fails the
  // case just as a missing one does.
  std::vector<std::string> published;
  // A line of standard error the run ends with; empty for none in particular.
  std::string last_note;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the label instead of a
// dump of the struct's bytes.
void PrintTo(const EchoRunCase& c, std::ostream* out) { *out << c.label; }

class EchoRunTest : public ::testing::TestWithParam<EchoRunCase> {};

TEST_P(EchoRunTest, PublishesWhatTheInputAsksFor) {
  const EchoRunCase& c = GetParam();
  const Outcome outcome = run_pelorin(echo_args(c.options), c.input);
  EXPECT_EQ(outcome.exit_code, 0) << outcome.err;
  EXPECT_EQ(lines_of(outcome.out), c.published);
  if (!c.last_note.empty()) {
    // Fatal on purpose: back() on an empty vector is undefined, so the test must stop here if
    // standard error is empty.
    ASSERT_FALSE(lines_of(outcome.err).empty());
    EXPECT_EQ(lines_of(outcome.err).back(), c.last_note);
  }
}

// The construction line does not count towards --max-messages: with a limit of 2 and the input a,
// b, c, d, the output is the boxes line plus the speeds 97 and 98, and c and d are not published.
// With a duration of 1e300 seconds, far beyond what clock types hold, the run must still reach its
// first message, so the value may neither overflow nor end the run at once.
INSTANTIATE_TEST_SUITE_P(
    Runs, EchoRunTest,
    ::testing::Values(
        // Each input line gets a processing call of its own, in order; the
        // last line has no line feed and is a line all the same.
        EchoRunCase{"EachInputLineGetsACallOfItsOwnInOrder",
                    {"--max-messages", "3"},
                    "off\non\n\xc3\xa9",
                    {kBoxesLine, speeds_line(1, "111,102,102"), speeds_line(2, "111,110"),
                     speeds_line(3, "195,169")},
                    ""},
        EchoRunCase{"EmptyLinesAreValuesToo",
                    {"--max-messages", "2"},
                    "\n\n",
                    {kBoxesLine, speeds_line(1, ""), speeds_line(2, "")},
                    ""},
        EchoRunCase{"MaxMessagesEndsAfterThatCallAndDestroysTheBlock",
                    {"--max-messages", "2"},
                    "a\nb\nc\nd\n",
                    {kBoxesLine, speeds_line(1, "97"), speeds_line(2, "98")},
                    "[pelorin] level 1: EchoBlock destroyed"},
        EchoRunCase{"AnEnormousDurationIsNoLimitAtAll",
                    {"--duration", "1e300", "--max-messages", "1"},
                    "a\n",
                    {kBoxesLine, speeds_line(1, "97")},
                    ""}),
    [](const ::testing::TestParamInfo<EchoRunCase>& info) { return info.param.label; });

// The run goes on past the end of its input, until a limit or a signal.
TEST(PelorinRunTest, EndOfInputDoesNotEndTheRun) {
  // No --duration and no --max-messages, so nothing but the signal further down may end this run.
  ChildProcess child(pelorin_run(echo_args({})));
  ASSERT_TRUE(child.send_line("x"));
  child.close_stdin();
  // Waiting for the answer (120 is the byte of "x") shows that the input was read and handled
  // before the test looks at whether the program is still running.
  ASSERT_TRUE(child.wait_for_line(Stream::out, vesk_test::equals(speeds_line(1, "120"))));
  // A run that ended with its input would end at once.
  EXPECT_EQ(child.wait_exit(std::chrono::milliseconds(1500)), std::nullopt);
  // SIGTERM is an orderly end with status 0. The output is compared once more afterwards, to show
  // that neither the end of input nor the stop published anything further.
  child.signal(SIGTERM);
  EXPECT_EQ(child.wait_exit(), 0) << child.text(Stream::err);
  EXPECT_EQ(child.lines(Stream::out), (std::vector<std::string>{kBoxesLine, speeds_line(1, "120")}));
}

// The values are single-precision floats at the edges: 1e-45 is the smallest positive one,
// 3.4028235e+38 the largest, -0 keeps its sign, and 0.33333334 is the shortest text that reads
// back as the float nearest to one third. JSON has no way to write NaN or infinity, hence the
// three nulls.
TEST(PelorinRunTest, FloatsAreShortestRoundTripAndNonFiniteIsNull) {
  const Outcome outcome = run_pelorin(echo_args({"--max-messages", "1"}), "floats\n");
  EXPECT_EQ(outcome.exit_code, 0) << outcome.err;
  ASSERT_EQ(lines_of(outcome.out).size(), 2u);
  EXPECT_EQ(lines_of(outcome.out)[1],
            speeds_line(1, "0.1,null,null,null,200,1e-45,3.4028235e+38,-0,0.33333334"));
}

// The firing an event-only call of the echo block took, from its speeds line.
std::optional<int> firing_taken(const std::string& line) {
  const std::string start = "{\"block\":\"vesk\",\"port\":\"object_pixel_velocities\"";
  const std::string values = ",\"values\":[";
  const auto at = line.find(values);
  if (line.rfind(start, 0) != 0 || at == std::string::npos) return std::nullopt;
  return std::stoi(line.substr(at + values.size()));
}

// The echo block makes each next firing come while the call for the one
// before runs: each must be kept for a call of its own, none lost.
TEST(PelorinRunTest, AFiringDuringACallIsKeptForTheNextCall) {
  // The 60 seconds are an upper bound for a run that loses a firing; normally the signal ends it
  // as soon as firing 3 has been seen.
  ChildProcess child(pelorin_run(echo_args({"--duration", "60"})));
  child.send_line("fire 3");
  ASSERT_TRUE(child.wait_for_line(
      Stream::out, [](const std::string& line) { return firing_taken(line) == 3; }));
  child.signal(SIGTERM);
  const Outcome outcome = child.finish();
  EXPECT_EQ(outcome.exit_code, 0) << outcome.err;
  // The boxes line carries the timestamp of the speeds of its call.
  const auto emptied = [](const std::string& speeds) {
    // Cuts the timestamp out of the speeds line and puts it into the expected boxes line: from
    // ,"timestamp":5,"values":[1]} the part ,"timestamp":5 is kept. The actual number is thus left
    // open, but both lines of a call must agree on it.
    const std::string timestamp = speeds.substr(speeds.find(",\"timestamp\":"));
    return "{\"block\":\"vesk\",\"port\":\"object_bounding_boxes\"" +
           timestamp.substr(0, timestamp.find(",\"values\"")) + ",\"count\":0,\"boxes\":[]}";
  };
  std::vector<int> taken;
  const auto lines = lines_of(outcome.out);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], kBoxesLine);
  for (std::size_t i = 1; i < lines.size(); i += 2) {
    // Each event-only call publishes the firing it took, then the emptied boxes.
    const auto firing = firing_taken(lines[i]);
    ASSERT_TRUE(firing) << lines[i];
    // A speeds line without its boxes line would make the next index run past the end.
    ASSERT_LT(i + 1, lines.size());
    EXPECT_EQ(lines[i + 1], emptied(lines[i]));
    taken.push_back(*firing);
  }
  // The exact sequence shows more than the count: a lost firing leaves a gap, two merged into one
  // call shorten the list, and a repeated one shows up twice.
  EXPECT_EQ(taken, (std::vector<int>{1, 2, 3}));
}

class StopSignalTest : public ::testing::TestWithParam<int> {};

TEST_P(StopSignalTest, EndsWithZeroAndRunsTheDestructor) {
  ChildProcess child(pelorin_run(echo_args({})));
  // The boxes line proves that the block exists, so the signal meets a running host and there is a
  // destructor to run.
  ASSERT_TRUE(child.wait_for_line(Stream::out, vesk_test::equals(kBoxesLine)));
  child.signal(GetParam());
  const Outcome outcome = child.finish();
  EXPECT_EQ(outcome.exit_code, 0) << outcome.err;
  // The echo block logs this from its own teardown; an exit that skipped the destructor would
  // leave it out even with status 0.
  EXPECT_THAT(outcome.err, HasSubstr("EchoBlock destroyed"));
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignalTest, ::testing::Values(SIGTERM, SIGINT));

// One failing run. The message is the text right after "pelorin-run: " and may be just the
// beginning of it, as in PluginMissing, where the reason given by the system's loader follows and
// is not compared.
struct FailureCase {
  const char* label;
  std::vector<std::string> args;
  std::string input;
  std::map<std::string, std::string> environment;
  int exit_code;
  std::string message;
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.label; }

// Counts the lines the host itself wrote, told by their prefix at the very start of the line; log
// records of the block begin differently and are not counted. The call rfind(prefix, 0) can match
// at position 0 alone, which makes it a "starts with" test.
std::size_t host_lines(const std::string& err) {
  std::size_t count = 0;
  for (const auto& line : lines_of(err)) count += line.rfind("pelorin-run: ", 0) == 0 ? 1 : 0;
  return count;
}

class FailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(FailureTest, ExitsWithItsStatusAndOneLineNamingTheProblem) {
  const FailureCase& c = GetParam();
  const Outcome outcome = run_pelorin(c.args, c.input, c.environment);
  EXPECT_EQ(outcome.exit_code, c.exit_code) << outcome.err;
  EXPECT_THAT(outcome.err, HasSubstr("pelorin-run: " + c.message));
  // Exactly one: a failure must not be reported a second time on its way out of the program.
  EXPECT_EQ(host_lines(outcome.err), 1u) << outcome.err;
  // A sanitizer report also ends a program with status 1.
  EXPECT_THAT(outcome.err, Not(HasSubstr("Sanitizer")));
  // No speeds may have been published. The check looks for "values" rather than for empty output
  // because a block that fails in processing, as in ProcessingThrows, was made first and has
  // already published its boxes line, which has no such key.
  EXPECT_EQ(outcome.out.find("values"), std::string::npos);
}

// Unlike echo_args it sets no "boxes" key, which lets the MissingKey and MalformedKey cases reach
// the block's own configuration checks.
std::vector<std::string> with_plugin(const std::string& plugin, const std::string& type,
                                     std::vector<std::string> more = {}) {
  std::vector<std::string> args = {"--plugin", plugin, "--block", type};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// The cases fix the meaning of the two statuses. Status 2 is for a request the host cannot start
// on: a bad option, a plug-in that does not load or lacks its register function, an unknown block
// type. Status 1 is for plug-in code that fails once called: registration, construction or
// processing. The registered types are listed in the message, so adding a block to the echo
// plug-in changes the expected text of UnknownBlockType.
INSTANTIATE_TEST_SUITE_P(
    Cases, FailureTest,
    ::testing::Values(
        FailureCase{"UnknownOption", echo_args({"--frobnicate", "1"}), "", {}, 2,
                    "unknown option \"--frobnicate\" (see pelorin-run --help)"},
        FailureCase{"MissingBlock", {"--plugin", kPlugin}, "", {}, 2,
                    "--block TYPE is required (see pelorin-run --help)"},
        FailureCase{"OptionWithoutValue", echo_args({"--duration"}), "", {}, 2,
                    "--duration needs a value (see pelorin-run --help)"},
        FailureCase{"NegativeDuration", echo_args({"--duration", "-1"}), "", {}, 2,
                    "--duration needs a number of seconds of 0 or more, not \"-1\" "
                    "(see pelorin-run --help)"},
        FailureCase{"ZeroMaxMessages", echo_args({"--max-messages", "0"}), "", {}, 2,
                    "--max-messages needs a whole number of 1 or more, not \"0\" "
                    "(see pelorin-run --help)"},
        FailureCase{"BadLogFormat", echo_args({"--log-format", "xml"}), "", {}, 2,
                    "--log-format is text or json, not \"xml\" (see pelorin-run --help)"},
        FailureCase{"SetWithoutKey", echo_args({"--set", "=1"}), "", {}, 2,
                    "--set needs KEY=VALUE, not \"=1\" (see pelorin-run --help)"},
        FailureCase{"PluginMissing", with_plugin("/nonexistent/libnothing.so", "EchoBlock"),
                    "", {}, 2, "cannot load plug-in /nonexistent/libnothing.so: "},
        FailureCase{"NoRegisterFunction", with_plugin(PELORIN_SHARED_PATH, "EchoBlock"), "",
                    {}, 2, std::string("plug-in ") + PELORIN_SHARED_PATH +
                               " has no lib_register_cpp"},
        FailureCase{"UnknownBlockType", with_plugin(kPlugin, "Nope"), "", {}, 2,
                    "block type \"Nope\" is not registered by " + kPlugin +
                        "; registered types: EchoBlock, QuietBlock"},
        FailureCase{"RegistrationThrows", echo_args({}), "",
                    {{"ECHO_PLUGIN_REGISTER_THROWS", "1"}}, 1,
                    "lib_register_cpp of " + kPlugin +
                        " failed: echo plugin registration refused"},
        FailureCase{"MissingKey", with_plugin(kPlugin, "EchoBlock"), "", {}, 1,
                    "cannot make block \"vesk\" of type EchoBlock: configuration key "
                    "\"boxes\" is missing"},
        FailureCase{"MalformedKey",
                    with_plugin(kPlugin, "EchoBlock", {"--name", "b1", "--set", "boxes=2x"}),
                    "", {}, 1,
                    "cannot make block \"b1\" of type EchoBlock: configuration key "
                    "\"boxes\": \"2x\" is not a decimal 32-bit integer"},
        FailureCase{"ProcessingThrows", echo_args({"--duration", "60"}), "throw\n", {}, 1,
                    "processing in block \"vesk\" failed: echo block was told to throw"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.label; });

TEST(PelorinRunTest, ABlockThatFailsInProcessingIsDestroyedBeforeTheReport) {
  const Outcome outcome = run_pelorin(echo_args({"--duration", "60"}), "throw\n");
  EXPECT_EQ(outcome.exit_code, 1);
  // Both positions are offsets into the same captured text, so comparing them compares the order
  // in which the two lines were written.
  const auto destroyed = outcome.err.find("EchoBlock destroyed");
  const auto reported = outcome.err.find("pelorin-run: processing");
  ASSERT_NE(destroyed, std::string::npos) << outcome.err;
  // Needed before the comparison: npos is the largest value, so a missing report would otherwise
  // pass as "later than the destructor".
  ASSERT_NE(reported, std::string::npos) << outcome.err;
  EXPECT_LT(destroyed, reported);
}

TEST(PelorinRunTest, HelpNamesEveryOptionAndExitsZero) {
  const Outcome outcome = run_pelorin({"--help"});
  EXPECT_EQ(outcome.exit_code, 0);
  // Besides the options, the last two entries ask for the default block name and a usage example.
  for (const char* option : {"--plugin", "--block", "--name", "--set", "--duration",
                             "--max-messages", "--svg", "--svg-background", "--log-format", "--help",
                             "default: vesk", "Example:"}) {
    EXPECT_THAT(outcome.out, HasSubstr(option));
  }
}

// The record is searched as a substring of standard error, since other records, such as that of
// the destructor, stand beside it.
struct LogFormatCase {
  const char* label;
  std::vector<std::string> extra_args;
  std::map<std::string, std::string> environment;
  std::string record;
};

void PrintTo(const LogFormatCase& c, std::ostream* out) { *out << c.label; }

class LogFormatTest : public ::testing::TestWithParam<LogFormatCase> {};

TEST_P(LogFormatTest, RecordsOfTheBlockAppearInTheChosenFormat) {
  const LogFormatCase& c = GetParam();
  // The input line "log" makes the echo block write the record with the awkward characters; "end"
  // follows it, so that a message is there for the limit of 1 to end the run on.
  const Outcome outcome =
      run_pelorin(echo_args(c.extra_args), "log\nend\n", c.environment);
  EXPECT_EQ(outcome.exit_code, 0) << outcome.err;
  EXPECT_THAT(outcome.err, HasSubstr(c.record));
}

// The same record as in the Text case. JSON escapes the quotes, the line feed and the control byte
// 1, which keeps the record on one physical line; the text format lets the line feed through and
// writes the control byte as \x01. The percent sign must come out unchanged in both, not be taken
// for a format directive.
const std::string kJsonRecord =
    "{\"level\":1,\"text\":\"50% \\\"quoted\\\"\\nline\\u0001\"}\n";

// The last case sets the environment to json and the option to text. It looks for the destructor's
// record in text form, which would not appear if the environment won.
INSTANTIATE_TEST_SUITE_P(
    Formats, LogFormatTest,
    ::testing::Values(
        LogFormatCase{"Text", {"--max-messages", "1"}, {},
                      "[pelorin] level 1: 50% \"quoted\"\nline\\x01\n"},
        LogFormatCase{"JsonOption", {"--max-messages", "1", "--log-format", "json"}, {},
                      kJsonRecord},
        LogFormatCase{"JsonEnvironment", {"--max-messages", "1"},
                      {{"PELORIN_LOG_FORMAT", "json"}}, kJsonRecord},
        LogFormatCase{"OptionOverridesEnvironment",
                      {"--max-messages", "1", "--log-format", "text"},
                      {{"PELORIN_LOG_FORMAT", "json"}},
                      "[pelorin] level 1: EchoBlock destroyed\n"}),
    [](const ::testing::TestParamInfo<LogFormatCase>& info) { return info.param.label; });

TEST(PelorinRunTest, NotesASilentRunOnStandardErrorWithTheChannel) {
  // QuietBlock has no text port: the lines have nowhere to go, harmlessly.
  TempDir dir;
  // The fresh directory holds no socket, so no service can be found on channel 7 and the silence
  // lasts until the note comes. The run has no limit of its own and is ended by the signal.
  ChildProcess run(pelorin_run(with_plugin(kPlugin, "QuietBlock", {"--set", "channel_num=7"})),
                   {{"VIDEO_SCENE_RUNTIME_DIR", dir.path()}});
  ASSERT_TRUE(run.send("on\noff\n"));
  // With the socket it looks for, so that another runtime directory shows.
  EXPECT_TRUE(run.wait_for_line(Stream::err,
                                is_silence_note("waiting for the video scene service on channel 7 "
                                                "at " + dir.path() + "/channel-7.sock")))
      << run.text(Stream::err);
  run.signal(SIGTERM);
  EXPECT_EQ(run.wait_exit(), 0) << run.text(Stream::err);
  // QuietBlock publishes nothing, and the note belongs on standard error, so that a reader of the
  // JSON lines never meets it.
  EXPECT_EQ(run.text(Stream::out), "");
}

TEST(PelorinRunTest, WritesTheSilenceNoteAsJsonBesideJsonRecords) {
  TempDir dir;
  ChildProcess run(pelorin_run(with_plugin(kPlugin, "QuietBlock",
                                           {"--set", "channel_num=7", "--log-format", "json"})),
                   {{"VIDEO_SCENE_RUNTIME_DIR", dir.path()}});
  // The second argument replaces the plain prefix by the opening of a JSON object, and the
  // expected cause ends with the closing quote and brace, so the check covers the whole line to
  // its end.
  EXPECT_TRUE(run.wait_for_line(Stream::err,
                                is_silence_note("waiting for the video scene service on channel 7 "
                                                "at " + dir.path() + "/channel-7.sock\"}",
                                                "{\"note\":\"")))
      << run.text(Stream::err);
  run.signal(SIGTERM);
  EXPECT_EQ(run.wait_exit(), 0) << run.text(Stream::err);
  // The note must change its form, not appear in both.
  EXPECT_THAT(run.text(Stream::err), Not(HasSubstr("pelorin-run: no scene published")));
}

// Three messages of 2, 2 and 3 bytes give three publications of speeds, in which the third output
// occurs once.
TEST(PelorinRunTest, SvgShowsTheLastBoxesInPixelsAndOneLinePerOutput) {
  TempDir dir;
  const std::string svg_path = dir.path() + "/run.svg";
  const Outcome outcome = run_pelorin(
      echo_args({"--set", "width=640", "--set", "height=480", "--max-messages", "3",
                 "--svg", svg_path}),
      "ab\nab\nabc\n");
  ASSERT_EQ(outcome.exit_code, 0) << outcome.err;
  std::ifstream file(svg_path);
  std::stringstream content;
  content << file.rdbuf();
  const std::string svg = content.str();
  EXPECT_EQ(check_xml(svg), "") << svg;
  // The picture's coordinate system is the configured width and height, so box positions can be
  // read as pixels.
  EXPECT_THAT(svg, HasSubstr("viewBox=\"0 0 640 480\""));
  // The echo block's boxes: (-0.5,-0.5,1,1) is the centred half-size box.
  EXPECT_THAT(svg, HasSubstr("<rect class=\"box\" x=\"160\" y=\"120\" width=\"320\" "
                             "height=\"240\""));
  // Block coordinates run from -1 to 1 across the frame, so x is (-0.25 + 1) / 2 * 640 = 240 and
  // the width is 1 / 2 * 640 = 320. The first box gives 160 by the same sum.
  EXPECT_THAT(svg, HasSubstr("<rect class=\"box\" x=\"240\" y=\"120\" width=\"320\" "
                             "height=\"240\""));
  // Outputs 0 and 1 were in all three publications, output 2 only in the last.
  EXPECT_EQ(count_of(svg, "<polyline class=\"speed\""), 2u);
  // A single sample makes no line, so an output seen once is drawn as a dot; otherwise it would be
  // invisible.
  EXPECT_EQ(count_of(svg, "<circle class=\"speed\""), 1u);
  EXPECT_THAT(svg, HasSubstr("speed (px/s)"));
  EXPECT_THAT(svg, HasSubstr("(s)</text>"));
}

// Opens in binary mode so the bytes arrive unchanged. A file that cannot be opened gives an empty
// string, not an error.
std::string read_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream content;
  content << file.rdbuf();
  return content.str();
}

// The image is read when the picture is written, so it may be made (or
// renewed) while the run goes on.
TEST(PelorinRunTest, SvgBackgroundIsEmbeddedInThePicture) {
  TempDir dir;
  const std::string svg_path = dir.file("run.svg");
  // The content is built with an explicit length because it holds zero bytes, at which a plain C
  // string would end.
  const std::string png_path = dir.file("frame.png");
  // The signature and the closing IEND chunk: the least a whole PNG holds.
  std::ofstream(png_path, std::ios::binary)
      << std::string("\x89PNG\r\n\x1a\n\0\0\0\0IEND\xae\x42\x60\x82", 20);
  const Outcome outcome = run_pelorin(
      echo_args({"--set", "width=640", "--set", "height=480", "--max-messages", "1", "--svg",
                 svg_path, "--svg-background", png_path}),
      "ab\n");
  ASSERT_EQ(outcome.exit_code, 0) << outcome.err;
  const std::string svg = read_file(svg_path);
  EXPECT_EQ(check_xml(svg), "") << svg;
  // The href carries the file's 20 bytes unchanged in base64: six groups of three and a rest of
  // two make 28 characters, the last one a padding sign. The image is stretched over the full 640
  // by 480 frame, whatever its own proportions.
  EXPECT_THAT(svg, HasSubstr("<image id=\"background\" x=\"0\" y=\"0\" width=\"640\" "
                             "height=\"480\" preserveAspectRatio=\"none\" "
                             "href=\"data:image/png;base64,iVBORw0KGgoAAAAASUVORK5CYII=\"/>"));
}

struct BadBackground {
  // Serves as the file name and, up to the dot, as the name of the test case.
  const char* name;
  const char* content;  // nullptr: no such file
  const char* message;
};

class SvgBackgroundFailureTest : public ::testing::TestWithParam<BadBackground> {};

// The picture is still written, without it, and the run fails naming it.
TEST_P(SvgBackgroundFailureTest, ExitsOneNamingTheImage) {
  TempDir dir;
  const std::string svg_path = dir.file("run.svg");
  const std::string png_path = dir.file(GetParam().name);
  // With nullptr nothing is created, so the path handed to the program names a file that does not
  // exist.
  if (GetParam().content != nullptr) std::ofstream(png_path) << GetParam().content;
  const Outcome outcome = run_pelorin(
      echo_args({"--max-messages", "1", "--svg", svg_path, "--svg-background", png_path}), "ab\n");
  EXPECT_EQ(outcome.exit_code, 1);
  EXPECT_THAT(outcome.err, HasSubstr("pelorin-run: "));
  EXPECT_THAT(outcome.err, HasSubstr(GetParam().message));
  EXPECT_THAT(outcome.err, HasSubstr(png_path));
  // Read even though the run failed: a bad background costs the image element, not the picture,
  // which must still be well-formed XML.
  const std::string svg = read_file(svg_path);
  EXPECT_EQ(check_xml(svg), "") << svg;
  EXPECT_THAT(svg, Not(HasSubstr("<image")));
}

INSTANTIATE_TEST_SUITE_P(
    Images, SvgBackgroundFailureTest,
    ::testing::Values(BadBackground{"missing.png", nullptr, "cannot read the picture's background "},
                      BadBackground{"text.png", "not an image", " is not a PNG image"}),
    [](const auto& info) {
      // GoogleTest does not accept a dot in a test name, so "missing.png" is cut to "missing".
      const std::string name = info.param.name;
      return name.substr(0, name.find('.'));
    });

}  // namespace
}  // namespace pelorin_run_test

/*
 * Runs real children to check the process helpers from the outside. Most tests start the program
 * VESK_TEST_CHILD with a list of step words such as echo, exit or hang, then compare its lines,
 * exit code or signal. Tests of killing and reaping keep the pid and probe it after the object is
 * gone. The last ones cover the line splitter and ForkedChild.
 */
#include "vesk_test/child_process.h"

#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <stdexcept>

#include <gtest/gtest.h>

#include "vesk_test/forked_child.h"
#include "vesk_test/temp_dir.h"

namespace vesk_test {
namespace {

std::vector<std::string> child(const std::vector<std::string>& steps) {
  return program_command(VESK_TEST_CHILD, steps);
}

// Whether `pid` is gone: neither running nor an unreaped zombie.
bool reaped(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

TEST(ChildProcessTest, LinesGoInAndComeOutOnTheirOwnStreams) {
  ChildProcess process(child({"err", "to error", "echo", "exit", "3"}));
  ASSERT_TRUE(process.wait_for_line(Stream::err, equals("to error")));
  EXPECT_TRUE(process.send_line("one"));
  ASSERT_EQ(process.wait_for_line(Stream::out, equals("one")), std::optional<std::size_t>(0));
  // "three" has no line feed, so it becomes a line only when the stream ends, while the raw text
  // shows that the feed was missing.
  EXPECT_TRUE(process.send("two\nthree"));
  process.close_stdin();
  // Also joins the readers, so the lists compared below can no longer change.
  EXPECT_EQ(process.wait_exit(), 3);
  EXPECT_EQ(process.lines(Stream::out), (std::vector<std::string>{"one", "two", "three"}));
  EXPECT_EQ(process.text(Stream::out), "one\ntwo\nthree");
  EXPECT_EQ(process.lines(Stream::err), std::vector<std::string>{"to error"});
}

TEST(ChildProcessTest, AWaitStartsAtTheGivenLineAndEndsWithTheStream) {
  ChildProcess process(child({"echo"}));
  process.send_line("same");
  process.send_line("same");
  ASSERT_EQ(process.wait_for_line(Stream::out, equals("same")), std::optional<std::size_t>(0));
  // Starting at 1 skips the first "same", which would match again at index 0.
  EXPECT_EQ(process.wait_for_line(Stream::out, equals("same"), kPatience, 1),
            std::optional<std::size_t>(1));
  process.close_stdin();
  // Nothing comes back because closing the input ended the echo and its stream, not because
  // kPatience ran out.
  EXPECT_EQ(process.wait_for_line(Stream::out, equals("never"), kPatience, 2), std::nullopt);
  EXPECT_EQ(process.wait_exit(), 0);
}

TEST(ChildProcessTest, AWaitEndsAtItsLimit) {
  ChildProcess process(child({"hang"}));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(process.wait_for_line(Stream::out, equals("never"), std::chrono::milliseconds(100)),
            std::nullopt);
  EXPECT_EQ(process.wait_exit(std::chrono::milliseconds(100)), std::nullopt);
  // Two waits of 100 ms each must add up to at least 200; one that returned early would show here.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
}

TEST(ChildProcessTest, TheEnvironmentIsTheTestsWithTheGivenVariablesOver) {
  ::setenv("VESK_TEST_INHERITED", "from the test", 1);
  // The constructor copies the environment as it starts the child, so the inherited variable has
  // to be set before this call and may be removed after it.
  const Outcome run = run_to_end(child({"env", "VESK_TEST_INHERITED", "env", "VESK_TEST_GIVEN"}),
                                 "", {{"VESK_TEST_GIVEN", "given"}});
  ::unsetenv("VESK_TEST_INHERITED");
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "from the test\ngiven\n");
}

TEST(ChildProcessTest, TheChildHasDefaultSignalHandlingThoughTheTestIgnoresSigpipe) {
  ChildProcess first(child({}));  // makes the test process ignore SIGPIPE
  // Without the reset to default handling at spawn, the child would inherit the ignored SIGPIPE.
  const Outcome run = run_to_end(child({"sigpipe"}));
  EXPECT_EQ(run.out, "default\n");
}

// The write past the limit fails with an error, not a signal, and the file
// holds exactly the limit.
TEST(ChildProcessTest, AFileSizeLimitCutsAWriteShortWithAnError) {
  TempDir dir;
  const std::string file = dir.file("cut");
  // The path is passed as $0 of the inner shell, so it needs no quoting inside the script.
  const Outcome run = run_to_end(with_file_size_limit(
      1024, {"/bin/sh", "-c", "head -c 5000 /dev/zero > \"$0\"", file}));
  // A negative code would mean an end by signal, so a positive one shows that the write failed
  // with an error.
  EXPECT_GT(run.exit_code, 0) << "ended by signal " << -run.exit_code;
  struct stat written {};
  ASSERT_EQ(::stat(file.c_str(), &written), 0);
  EXPECT_EQ(written.st_size, 1024);
  EXPECT_THROW(with_file_size_limit(1000, {"true"}), std::invalid_argument);
}

TEST(ChildProcessTest, AnEndBySignalIsMinusTheSignal) {
  ChildProcess process(child({"hang"}));
  // Waiting for "ready" makes sure the program itself is running before the signal is sent.
  ASSERT_TRUE(process.wait_for_line(Stream::out, equals("ready")));
  process.signal(SIGTERM);
  EXPECT_EQ(process.wait_exit(), -SIGTERM);
}

TEST(ChildProcessTest, AChildStillRunningIsKilledAndReapedWithTheObject) {
  // Kept outside the block, since the pid is probed after the destructor has run.
  pid_t pid = -1;
  {
    ChildProcess process(child({"hang"}));
    pid = process.pid();
    ASSERT_TRUE(process.wait_for_line(Stream::out, equals("ready")));
  }
  EXPECT_TRUE(reaped(pid));
}

TEST(ChildProcessTest, WritingToAChildThatEndedFails) {
  ChildProcess process(child({"exit", "0"}));
  ASSERT_EQ(process.wait_exit(), 0);
  // The pipe's read end went with the child, so the write fails; SIGPIPE is ignored by then, and
  // the test process survives it.
  EXPECT_FALSE(process.send(std::string(1 << 20, 'x')));
}

TEST(RunToEndTest, GivesTheInputAndCollectsBothStreams) {
  // The echo step ends when finish closes the input, and only then is exit 4 reached.
  const Outcome run = run_to_end(child({"err", "note", "echo", "exit", "4"}), "a\nb\n");
  EXPECT_EQ(run.exit_code, 4);
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.out, "a\nb\n");
  EXPECT_EQ(run.err, "note\n");
}

TEST(RunToEndTest, AChildRunningPastTheLimitIsKilled) {
  const Outcome run = run_to_end(child({"hang"}), "", {}, std::chrono::milliseconds(200));
  EXPECT_TRUE(run.timed_out);
  EXPECT_EQ(run.exit_code, -SIGKILL);
  // Where it waited, to tell a hang in the program from one before its exec.
  EXPECT_NE(run.state_at_limit.find("hang"), std::string::npos) << run.state_at_limit;
  EXPECT_NE(run.state_at_limit.find("State:"), std::string::npos) << run.state_at_limit;
  EXPECT_NE(run.state_at_limit.find("waits in "), std::string::npos) << run.state_at_limit;
  // Descriptor 0 is the pipe that the constructor put on standard input.
  EXPECT_NE(run.state_at_limit.find("0=pipe:"), std::string::npos) << run.state_at_limit;
}

TEST(RunToEndTest, AProgramThatCannotStartIsReported) {
  try {
    const Outcome run = run_to_end({"/nonexistent/program"});
    // Under the ARM emulator a failed start shows only as the child's status.
    EXPECT_EQ(run.exit_code, 127);
  } catch (const std::system_error& error) {
    // The constructor puts command[0] into the message, so the failing path can be read from it.
    EXPECT_NE(std::string(error.what()).find("/nonexistent/program"), std::string::npos);
  }
}

TEST(LinesOfTest, SplitsAtLineFeedsAndKeepsAnUnendedLastLine) {
  EXPECT_EQ(lines_of(""), std::vector<std::string>{});
  // The empty middle line is kept, but a final line feed, as below, adds no empty line after it.
  EXPECT_EQ(lines_of("a\n\nb"), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_EQ(lines_of("a\n"), std::vector<std::string>{"a"});
}

TEST(ForkedChildTest, TheFunctionsResultIsTheExitCode) {
  ForkedChild forked([] { return 7; });
  EXPECT_EQ(forked.wait_exit(), 7);
}

TEST(ForkedChildTest, AChildStillRunningIsKilledAndReapedWithTheObject) {
  pid_t pid = -1;
  {
    ForkedChild forked([] {
      // pause returns after a handled signal, hence the loop. The return below it is never
      // reached, but gives the lambda its int result.
      for (;;) ::pause();
      return 0;
    });
    pid = forked.pid();
    // An empty result shows that the child still runs, so ending it is left to the destructor.
    EXPECT_EQ(forked.wait_exit(std::chrono::milliseconds(50)), std::nullopt);
  }
  EXPECT_TRUE(reaped(pid));
}

}  // namespace
}  // namespace vesk_test

// Failing subscriber calls, injected into the real subscriber library of a
// pelorin-run process: what the block logs, and how it retries, as the call
// trace shows.
#include <signal.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "call_trace.h"
#include "pelorin_output.h"
#include "programs.h"
#include "run_checks.h"

namespace vesk_system {
namespace {

constexpr int kChannel = 5;

class FaultTest : public ::testing::Test {
 protected:
  ChildProcess start_block(const std::string& faults, const std::vector<std::string>& options = {}) {
    return ChildProcess(vesk_block_command(kChannel, options),
                        {{"VIDEO_SCENE_RUNTIME_DIR", dir.path()},
                         {"VIDEO_SCENE_SUBSCRIBER_TRACE", dir.file("trace")},
                         {"VIDEO_SCENE_SUBSCRIBER_FAULTS", faults}});
  }
  std::vector<TracedCall> trace() const { return read_call_trace(dir.file("trace")); }

  TempDir dir;
  SceneService service{dir, kChannel, {"--objects", "2", "--rate", "20"}};
};

TEST_F(FaultTest, NoSubscriberCreatedIsLoggedOnceAndNeverTriedAgain) {
  auto run = start_block("create=-1");
  ASSERT_TRUE(run.wait_for_line(Stream::err, vesk_test::contains("Could not create subscriber")));
  // A block that tried again would do so a second after the failure; this
  // one is still running two seconds later, and has not.
  EXPECT_EQ(run.wait_exit(std::chrono::seconds(2)), std::nullopt);
  run.signal(SIGTERM);
  ASSERT_EQ(run.wait_exit(), 0);

  EXPECT_EQ(logged_texts(run),
            std::vector<std::string>{"Could not create subscriber\n"});
  const auto calls = trace();
  ASSERT_EQ(calls.size(), 1u) << "one create and nothing after it, not even at the end";
  EXPECT_EQ(calls[0].call, "create");
  EXPECT_EQ(calls[0].status, -1);
  EXPECT_EQ(run.lines(Stream::out).size(), 1u) << "only the construction's publication";
}

// One failing step of an attempt through the real library (the unit tests
// of the block take each step in turn): two failed attempts, each ended by
// deleting its half-made handle, then a third that subscribes; one second at
// least between attempts, and nothing logged.
TEST_F(FaultTest, AFailedStepIsRetriedEverySecondUntilItSucceeds) {
  const std::string failing = "set_on_message_arrived_callback";
  const int status = -2147483647 - 1;
  auto run = start_block(failing + "=" + std::to_string(status) + ":2");
  ASSERT_TRUE(run.wait_for_line(Stream::out, is_speeds_line));
  run.signal(SIGTERM);
  ASSERT_EQ(run.wait_exit(), 0);

  const auto calls = trace();
  const auto failed = calls_named(calls, failing, kChannel);
  ASSERT_EQ(failed.size(), 3u);
  EXPECT_EQ(failed[0].status, status);
  EXPECT_EQ(failed[1].status, status);
  EXPECT_EQ(failed[2].status, 0);

  const auto creates = calls_named(calls, "create", kChannel);
  ASSERT_EQ(creates.size(), 3u);
  for (std::size_t i = 1; i < creates.size(); ++i) {
    EXPECT_GE(creates[i].seconds - creates[i - 1].seconds, 0.9) << "attempt " << i + 1;
  }
  // Each failed attempt deleted its handle before the next began, and never
  // went on to subscribe; the last subscription is closed at the end.
  const auto deletes = calls_named(calls, "delete", kChannel);
  ASSERT_EQ(deletes.size(), 3u);
  EXPECT_LT(deletes[0].seconds, creates[1].seconds);
  EXPECT_LT(deletes[1].seconds, creates[2].seconds);
  for (const auto& deletion : deletes) EXPECT_EQ(deletion.status, 0);
  const auto subscribes = calls_named(calls, "subscribe", kChannel);
  ASSERT_EQ(subscribes.size(), 1u);
  EXPECT_EQ(subscribes[0].status, 0);
  EXPECT_GT(subscribes[0].seconds, creates[2].seconds);
  EXPECT_TRUE(logged_texts(run).empty());
}

TEST_F(FaultTest, FailedDeletionsOfFailedAttemptsAreLoggedAndTheRetriesGoOn) {
  auto run = start_block("subscribe=3:2,delete=7:2");
  ASSERT_TRUE(run.wait_for_line(Stream::out, is_speeds_line));
  run.signal(SIGTERM);
  ASSERT_EQ(run.wait_exit(), 0);

  const std::string failed_delete = "Failed to delete video scene subscriber: error_code = 7";
  EXPECT_EQ(logged_texts(run),
            (std::vector<std::string>{failed_delete, failed_delete}));
  const auto calls = trace();
  const auto creates = calls_named(calls, "create", kChannel);
  ASSERT_EQ(creates.size(), 3u);
  EXPECT_GE(creates[1].seconds - creates[0].seconds, 0.9);
  EXPECT_GE(creates[2].seconds - creates[1].seconds, 0.9);
  const auto deletes = calls_named(calls, "delete", kChannel);
  ASSERT_EQ(deletes.size(), 3u);
  EXPECT_EQ(deletes[0].status, 7);
  EXPECT_EQ(deletes[1].status, 7);
  EXPECT_EQ(deletes[2].status, 0) << "the subscription's own deletion at the end";
}

TEST_F(FaultTest, AFailedUnsubscribeAtTheEndIsLoggedAndTheSubscriberStillDeleted) {
  auto run = start_block("unsubscribe=5");
  ASSERT_TRUE(run.wait_for_line(Stream::out, is_speeds_line));
  run.signal(SIGTERM);
  ASSERT_EQ(run.wait_exit(), 0);

  EXPECT_EQ(logged_texts(run),
            std::vector<std::string>{"Failed to unsubscribe from video scene: error_code = 5"});
  const auto calls = trace();
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[calls.size() - 2].call, "unsubscribe");
  EXPECT_EQ(calls[calls.size() - 2].status, 5);
  EXPECT_EQ(calls.back().call, "delete");
  EXPECT_EQ(calls.back().status, 0);
}

}  // namespace
}  // namespace vesk_system

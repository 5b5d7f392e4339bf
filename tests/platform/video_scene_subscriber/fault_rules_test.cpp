/*
 * Checks how fault rule texts are parsed, how an injector uses up the parsed rules, and how a
 * trace line is formatted. The parser is driven by a table of texts, each looked up for one call.
 * The injector tests feed parsed rules to a FaultInjector and take statuses from it, first in
 * sequence and then from several threads.
 */
#include "fault_rules.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "call_trace.h"
#include "fault_injector.h"

namespace scene_subscriber {
namespace {

// One text and what it must give for one call; malformed counts the rejected entries of the whole
// text.
struct RulesCase {
  const char* text;
  Call call;
  std::optional<int> status;  // empty: no rule for the call
  // Empty for a rule without a limit.
  std::optional<std::uint64_t> count;
  std::size_t malformed;
};

class FaultRulesTable : public ::testing::TestWithParam<RulesCase> {};

TEST_P(FaultRulesTable, Parses) {
  const RulesCase c = GetParam();
  const FaultRules rules = parse_fault_rules(c.text);
  const auto& rule = rules.rules[static_cast<std::size_t>(c.call)];
  // Fatal, because the checks below dereference both optionals.
  ASSERT_EQ(rule.has_value(), c.status.has_value()) << c.text;
  if (rule) {
    EXPECT_EQ(rule->status, *c.status);
    EXPECT_EQ(rule->count, c.count);
  }
  EXPECT_EQ(rules.malformed_entries.size(), c.malformed) << c.text;
}

// The last valid entry for a call wins, count included: "subscribe=7:2,subscribe=9" leaves 9
// without a limit. A malformed one leaves an earlier rule alone, so "subscribe=5,subscribe=oops"
// keeps 5. An empty text has no malformed entry, but an empty entry beside a comma is one:
// "subscribe=7,,bogus=1,create=2" has two, the blank and the unknown name. Statuses must fit 32
// bits and differ from 0, which take() returns when nothing is injected.
INSTANTIATE_TEST_SUITE_P(
    Texts, FaultRulesTable,
    ::testing::Values(
        RulesCase{"", Call::kCreate, std::nullopt, std::nullopt, 0},
        RulesCase{"create=1", Call::kCreate, 1, std::nullopt, 0},
        RulesCase{"subscribe=7:2", Call::kSubscribe, 7, 2, 0},
        RulesCase{"delete=-3:1", Call::kDelete, -3, 1, 0},
        RulesCase{"unsubscribe=+4", Call::kUnsubscribe, 4, std::nullopt, 0},
        RulesCase{"set_on_disconnect_callback=-2147483648", Call::kSetOnDisconnectCallback,
                 INT32_MIN, std::nullopt, 0},
        RulesCase{"subscribe=7:2,subscribe=9", Call::kSubscribe, 9, std::nullopt, 0},
        RulesCase{"subscribe=0", Call::kSubscribe, std::nullopt, std::nullopt, 1},
        RulesCase{"subscribe=7:0", Call::kSubscribe, std::nullopt, std::nullopt, 1},
        RulesCase{"subscribe=7:-1", Call::kSubscribe, std::nullopt, std::nullopt, 1},
        RulesCase{"subscribe=x", Call::kSubscribe, std::nullopt, std::nullopt, 1},
        RulesCase{"subscribe=2147483648", Call::kSubscribe, std::nullopt, std::nullopt, 1},
        RulesCase{"subscribe=7:", Call::kSubscribe, std::nullopt, std::nullopt, 1},
        RulesCase{"subscribe= 7", Call::kSubscribe, std::nullopt, std::nullopt, 1},
        RulesCase{"subscribe", Call::kSubscribe, std::nullopt, std::nullopt, 1},
        RulesCase{"video_scene_subscriber_subscribe=1", Call::kSubscribe, std::nullopt,
                 std::nullopt, 1},
        RulesCase{"subscribe=7,,bogus=1,create=2", Call::kSubscribe, 7, std::nullopt, 2},
        RulesCase{"subscribe=7,", Call::kSubscribe, 7, std::nullopt, 1},
        RulesCase{"subscribe=5,subscribe=oops", Call::kSubscribe, 5, std::nullopt, 1}));

// The count of 2 is used up by two takes, after which the call gets 0; a rule without a count
// keeps applying, and a call without a rule gets 0 from the start.
TEST(FaultInjector, CountedRulesRunOutAndOthersStay) {
  FaultInjector injector(parse_fault_rules("subscribe=7:2,create=-1"));
  EXPECT_EQ(injector.take(Call::kSubscribe), 7);
  EXPECT_EQ(injector.take(Call::kSubscribe), 7);
  EXPECT_EQ(injector.take(Call::kSubscribe), 0);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(injector.take(Call::kCreate), -1);
  EXPECT_EQ(injector.take(Call::kDelete), 0);
}

// Four threads make 2000 takes against a count of 1000. A lost or doubled decrement would show as
// a total other than 1000.
TEST(FaultInjector, CountsAreSharedByThreads) {
  FaultInjector injector(parse_fault_rules("delete=3:1000"));
  std::atomic<int> failed{0};  // failures seen by all threads together
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 500; ++i) failed += injector.take(Call::kDelete) == 3 ? 1 : 0;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failed.load(), 1000);
}

// Nanoseconds are cut to microseconds, not rounded, and padded to six digits: 4211000 becomes
// 004211, and 999999999 stays 999999 instead of carrying into the seconds.
TEST(CallTrace, LineFormat) {
  EXPECT_EQ(format_trace_line(timespec{12, 4211000}, Call::kSubscribe, 3, 2),
            "12.004211 subscribe 3 2\n");
  EXPECT_EQ(format_trace_line(timespec{0, 999999999}, Call::kCreate, 256, -1),
            "0.999999 create 256 -1\n");
  EXPECT_EQ(format_trace_line(timespec{5, 0}, Call::kSetOnMessageArrivedCallback, -1, 1),
            "5.000000 set_on_message_arrived_callback -1 1\n");
}

}  // namespace
}  // namespace scene_subscriber

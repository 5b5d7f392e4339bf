// Waiting for something a test expects to happen on another thread or in
// another process, instead of sleeping and then looking.
//
//   ASSERT_TRUE(vesk_test::eventually([&] { return recorder.count() == 3; }));
#ifndef VESK_TEST_SUPPORT_EVENTUALLY_H
#define VESK_TEST_SUPPORT_EVENTUALLY_H

#include <chrono>
#include <functional>

#include "vesk_test/child_process.h"

namespace vesk_test {

// Polls `condition` until it holds (true) or `limit` passed (false). The
// limit is generous by default: it costs time only when the test fails.
bool eventually(const std::function<bool()>& condition,
                std::chrono::milliseconds limit = kPatience);

}  // namespace vesk_test

#endif  // VESK_TEST_SUPPORT_EVENTUALLY_H

// For a test that needs root (files and peers of another user): skips it
// with the reason, which CTest then reports as skipped. A macro, written in
// the test's own body: GTEST_SKIP returns only from the function it is in.
//
//   TEST_F(TrustTest, SocketOfAnotherUserIsRefused) {
//     VESK_SKIP_UNLESS_ROOT("give the socket to another user");
//     ...
#ifndef VESK_TEST_SUPPORT_NEEDS_ROOT_H
#define VESK_TEST_SUPPORT_NEEDS_ROOT_H

#include <unistd.h>

#include <gtest/gtest.h>

#define VESK_SKIP_UNLESS_ROOT(what_for) \
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to " << (what_for)

#endif  // VESK_TEST_SUPPORT_NEEDS_ROOT_H

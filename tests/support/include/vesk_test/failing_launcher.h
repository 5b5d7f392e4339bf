// A stand-in for the connection task's thread launcher that fails as
// thread creation does when the system has no thread left to give.
//
//   connection_seams::launch_task = &vesk_test::failing_launcher;
//   EXPECT_THROW(VeskBlock("vesk", config), std::system_error);
//   // and in TearDown: connection_seams::launch_task = &connection_seams::launch_thread;
#ifndef VESK_TEST_SUPPORT_FAILING_LAUNCHER_H
#define VESK_TEST_SUPPORT_FAILING_LAUNCHER_H

#include <future>

namespace vesk {
class VeskBlock;
}

namespace vesk_test {

// Throws std::system_error (resource_unavailable_try_again) and runs nothing.
std::future<void> failing_launcher(void (*body)(vesk::VeskBlock*), vesk::VeskBlock* block);

}  // namespace vesk_test

#endif  // VESK_TEST_SUPPORT_FAILING_LAUNCHER_H

/*
 * Tests what a subscriber learns about the place where its service's socket should be: the path
 * built from directory and channel, the outcome of the checks and the text of a refusal. A missing
 * directory or socket gives an empty text, because the service may simply not have started, while
 * write permission for others or a path too long gives a message.
 */
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "vesk_test/temp_dir.h"
#include "video_scene_wire/runtime_dir.h"
#include "platform_common/unique_fd.h"

namespace video_scene_wire {
namespace {

// A socket bound at `path`, as a service leaves it.
platform_common::UniqueFd bound_socket(const std::string& path) {
  platform_common::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // std::string::copy adds no terminator; the zeroed address supplies it, because at most 107 of
  // its 108 bytes are written.
  path.copy(address.sun_path, sizeof address.sun_path - 1);
  // ASSERT_EQ needs a function returning void, so a failed bind is recorded here and the
  // descriptor is returned all the same.
  EXPECT_EQ(::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  return fd;
}

TEST(SubscriberPlace, NoServiceYetIsNoRefusal) {
  vesk_test::TempDir dir;
  const SubscriberPlace place = check_subscriber_place(dir.path(), 7);
  EXPECT_FALSE(place.path_too_long);
  EXPECT_EQ(place.check, PlaceCheck::kMissing);
  EXPECT_EQ(place.socket_path, dir.path() + "/channel-7.sock");
  EXPECT_EQ(describe_refusal(place), "");
  EXPECT_EQ(describe_refusal(check_subscriber_place(dir.path() + "/none", 7)), "");
}

TEST(SubscriberPlace, ASocketOfThisUserPasses) {
  vesk_test::TempDir dir;
  const platform_common::UniqueFd socket = bound_socket(dir.path() + "/channel-7.sock");
  const SubscriberPlace place = check_subscriber_place(dir.path(), 7);
  EXPECT_EQ(place.check, PlaceCheck::kOk);
  EXPECT_TRUE(place.dir_fd.valid());
  EXPECT_EQ(describe_refusal(place), "");
}

TEST(SubscriberPlace, ADirectoryOthersMayWriteIsRefused) {
  vesk_test::TempDir dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
  const SubscriberPlace place = check_subscriber_place(dir.path(), 7);
  EXPECT_EQ(place.check, PlaceCheck::kWritableByOthers);
  // The text opens with the path at fault: the directory here, the socket file in the next test.
  EXPECT_EQ(describe_refusal(place), dir.path() + " may be written by group or others");
}

TEST(SubscriberPlace, ASocketOthersMayWriteIsRefused) {
  vesk_test::TempDir dir;
  const std::string path = dir.path() + "/channel-7.sock";
  const platform_common::UniqueFd socket = bound_socket(path);
  ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
  EXPECT_EQ(describe_refusal(check_subscriber_place(dir.path(), 7)),
            path + " may be written by group or others");
}

// The longest path a Unix socket holds, 107 bytes, and one byte more.
TEST(SubscriberPlace, ThePathLimitAtItsEdge) {
  const std::string prefix = "/nonexistent/";
  const std::string socket = "/channel-7.sock";
  for (const std::size_t length : {std::size_t{107}, std::size_t{108}}) {
    // The filler brings the whole path to `length`: 13 characters of prefix and 15 of socket name
    // leave 79 for 107 and 80 for 108.
    const std::string dir = prefix + std::string(length - prefix.size() - socket.size(), 'd');
    const SubscriberPlace place = check_subscriber_place(dir, 7);
    EXPECT_EQ(place.socket_path.size(), length);
    EXPECT_EQ(place.path_too_long, length > 107) << length;
    // At 107 the directory is looked up and found missing. At 108 nothing is looked up and `check`
    // stays kOk, so `check` alone does not tell whether the place was refused; path_too_long must
    // be read too.
    EXPECT_EQ(place.check, length > 107 ? PlaceCheck::kOk : PlaceCheck::kMissing) << length;
  }
}

// Refused before the directory is looked at: no service can serve there.
TEST(SubscriberPlace, APathTooLongIsRefusedEvenWithoutTheDirectory) {
  // 13 + 100 characters of directory and 15 of socket name make the 128 bytes named in the text
  // below.
  const std::string dir = "/nonexistent/" + std::string(100, 'd');
  const SubscriberPlace place = check_subscriber_place(dir, 7);
  EXPECT_TRUE(place.path_too_long);
  EXPECT_EQ(describe_refusal(place),
            "the socket path is too long for a Unix socket (128 bytes, at most 107): " + dir +
                "/channel-7.sock");
}

}  // namespace
}  // namespace video_scene_wire

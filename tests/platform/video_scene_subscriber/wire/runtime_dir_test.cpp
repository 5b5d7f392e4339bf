/*
 * Tests which runtime directory is chosen, how channel sockets are named, and how a directory and
 * the entries in it are checked. The first tests compare strings and lengths alone; the fixture
 * tests change the mode, owner and contents of a real temporary directory and compare the
 * PlaceCheck that comes back. Entries are checked by name through the descriptor that opening the
 * directory returned, so the directory has to open with kOk first.
 */
#include "video_scene_wire/runtime_dir.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "vesk_test/temp_dir.h"
#include "video_scene_wire/channel_socket.h"

namespace video_scene_wire {
namespace {

// Either of the first two members may be null, meaning not set.
struct ResolveCase {
  const char* own;
  const char* xdg;
  const char* expected;
};

class ResolveRuntimeDir : public ::testing::TestWithParam<ResolveCase> {};

TEST_P(ResolveRuntimeDir, FollowsTheOrderOfPrecedence) {
  const ResolveCase c = GetParam();
  EXPECT_EQ(resolve_runtime_dir(c.own, c.xdg, 1234), c.expected);
}

// A non-empty `own` is taken exactly as given, even when relative. Otherwise a non-empty `xdg`
// gets "/video-scene" appended, and with neither the number 1234 passed by the test ends up in the
// name under /tmp.
INSTANTIATE_TEST_SUITE_P(
    Environments, ResolveRuntimeDir,
    ::testing::Values(ResolveCase{"/run/scenes", "/run/user/1234", "/run/scenes"},
                      ResolveCase{"relative/dir", nullptr, "relative/dir"},
                      ResolveCase{nullptr, "/run/user/1234", "/run/user/1234/video-scene"},
                      ResolveCase{nullptr, nullptr, "/tmp/video-scene-1234"},
                      // Empty counts as unset.
                      ResolveCase{"", "/run/user/1234", "/run/user/1234/video-scene"},
                      ResolveCase{"", "", "/tmp/video-scene-1234"},
                      ResolveCase{nullptr, "", "/tmp/video-scene-1234"},
                      ResolveCase{"/run/scenes", "", "/run/scenes"}));

TEST(ChannelSocket, NameAndLengthLimit) {
  EXPECT_EQ(channel_socket_name(12), "channel-12.sock");
  EXPECT_EQ(channel_socket_path("/d", 0), "/d/channel-0.sock");
  sockaddr_un address{};
  socklen_t length = 0;
  // sun_path must also hold the terminating null byte, so room - 1 characters are the longest path
  // accepted: 107 where the array has 108 bytes.
  const std::size_t room = sizeof address.sun_path;
  EXPECT_TRUE(make_socket_address(std::string(room - 1, 'a'), address, length));
  EXPECT_FALSE(make_socket_address(std::string(room, 'a'), address, length));
  EXPECT_FALSE(make_socket_address("", address, length));
}

class TrustedDirTest : public ::testing::Test {
 protected:
  vesk_test::TempDir dir_;
};

TEST_F(TrustedDirTest, PrivateDirectoryIsAccepted) {
  const OpenedDir opened = open_trusted_dir(dir_.path(), false);
  EXPECT_EQ(opened.check, PlaceCheck::kOk);
  EXPECT_TRUE(opened.fd.valid());
}

TEST_F(TrustedDirTest, MissingDirectoryIsMadeWith0700OnlyWhenAsked) {
  const std::string path = dir_.path() + "/made";
  EXPECT_EQ(open_trusted_dir(path, false).check, PlaceCheck::kMissing);
  // With the mask cleared, the 0700 found below comes from the mode that was asked for and not
  // from bits the mask removed. The old mask is restored before the first check, so a failing
  // ASSERT cannot leave it cleared for later tests.
  const mode_t old_mask = ::umask(0);
  const OpenedDir opened = open_trusted_dir(path, true);
  ::umask(old_mask);
  EXPECT_EQ(opened.check, PlaceCheck::kOk);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // 07777 keeps the set-id and sticky bits in the comparison as well, so one of those would also
  // fail it.
  EXPECT_EQ(st.st_mode & 07777, 0700u);
}

TEST_F(TrustedDirTest, WritableByGroupOrOthersIsRefused) {
  // 0720 lets the group write and 0702 lets others write: either bit alone is enough for a
  // refusal.
  for (const mode_t mode : {0720, 0702, 0777}) {
    ASSERT_EQ(::chmod(dir_.path().c_str(), mode), 0);
    EXPECT_EQ(open_trusted_dir(dir_.path(), false).check, PlaceCheck::kWritableByOthers) << mode;
  }
  ASSERT_EQ(::chmod(dir_.path().c_str(), 0755), 0);  // readable is fine
  EXPECT_EQ(open_trusted_dir(dir_.path(), false).check, PlaceCheck::kOk);
}

TEST_F(TrustedDirTest, SymbolicLinkAndFileAreRefused) {
  // The link leads to the fixture's own directory, so kWrongType is the answer to the link itself
  // and not to its target.
  const std::string link = dir_.path() + "/link";
  ASSERT_EQ(::symlink(dir_.path().c_str(), link.c_str()), 0);
  EXPECT_EQ(open_trusted_dir(link, true).check, PlaceCheck::kWrongType);
  const std::string file = dir_.path() + "/file";
  ::close(::creat(file.c_str(), 0600));
  EXPECT_EQ(open_trusted_dir(file, true).check, PlaceCheck::kWrongType);
}

TEST_F(TrustedDirTest, DirectoryOfAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the directory to another user";
  ASSERT_EQ(::chown(dir_.path().c_str(), 65534, 65534), 0);
  EXPECT_EQ(open_trusted_dir(dir_.path(), false).check, PlaceCheck::kForeignOwner);
}

TEST_F(TrustedDirTest, SocketFileChecks) {
  const OpenedDir opened = open_trusted_dir(dir_.path(), false);
  ASSERT_EQ(opened.check, PlaceCheck::kOk);
  EXPECT_EQ(check_socket_file(opened.fd.get(), "channel-1.sock", nullptr), PlaceCheck::kMissing);
  ::close(::creat((dir_.path() + "/plain").c_str(), 0600));
  EXPECT_EQ(check_socket_file(opened.fd.get(), "plain", nullptr), PlaceCheck::kWrongType);
  ASSERT_EQ(::symlink("plain", (dir_.path() + "/link").c_str()), 0);
  EXPECT_EQ(check_socket_file(opened.fd.get(), "link", nullptr), PlaceCheck::kWrongType);

  const std::string path = dir_.path() + "/channel-1.sock";
  platform_common::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un address{};
  socklen_t length = 0;
  ASSERT_TRUE(make_socket_address(path, address, length));
  ASSERT_EQ(::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), length), 0);
  // The mode bind gives the new file depends on the process mask, so it is set outright before the
  // check.
  ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
  EXPECT_EQ(check_socket_file(opened.fd.get(), "channel-1.sock", nullptr), PlaceCheck::kOk);
  ASSERT_EQ(::chmod(path.c_str(), 0622), 0);
  EXPECT_EQ(check_socket_file(opened.fd.get(), "channel-1.sock", nullptr),
            PlaceCheck::kWritableByOthers);
}

}  // namespace
}  // namespace video_scene_wire

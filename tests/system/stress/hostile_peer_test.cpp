// Local peers that are not to be trusted, end to end: the real block in
// pelorin-run never subscribes to a provider whose socket or runtime
// directory another user controls, nor to one running as another user; the
// service refuses to take over a socket left by another user.
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "call_trace.h"
#include "pelorin_output.h"
#include "programs.h"
#include "vesk_test/eventually.h"
#include "vesk_test/needs_root.h"
#include "video_scene_wire/channel_socket.h"
#include "platform_common/unique_fd.h"

namespace vesk_stress {
namespace {

using vesk_system::ChildProcess;
using vesk_system::TempDir;
using vesk_system::SceneService;
using vesk_system::Stream;

constexpr int kChannel = 30;
constexpr uid_t kOtherUser = 65534;
constexpr int kVideoSceneSubscriberEpeer = 5;
constexpr const char* kSetpriv = "/usr/bin/setpriv";

std::vector<std::string> service_options() {
  return {"--objects", "3", "--rate", "50", "--wait-subscribers", "0"};
}

// The statuses traced for subscribe calls on the channel, in order.
std::vector<int> traced_subscribe_statuses(const std::string& trace_path) {
  std::vector<int> statuses;
  for (const auto& call :
       vesk_system::calls_named(vesk_system::read_call_trace(trace_path), "subscribe", kChannel)) {
    statuses.push_back(call.status);
  }
  return statuses;
}

struct BlockRun {
  std::optional<int> exit_status;
  std::vector<vesk_system::Publication> publications;
  std::vector<std::string> errors;
};

// pelorin-run with the block, its subscriber calls traced, until `enough`
// holds for the run (a minute at most, to end a hang), then stopped.
template <typename Enough>
BlockRun run_block(const std::string& runtime_dir, const std::string& trace_path, Enough enough) {
  ChildProcess run(vesk_system::vesk_block_command(kChannel),
                   {{"VIDEO_SCENE_RUNTIME_DIR", runtime_dir},
                    {"VIDEO_SCENE_SUBSCRIBER_TRACE", trace_path}});
  EXPECT_TRUE(vesk_test::eventually([&] { return enough(run); }))
      << "the run never came as far as the test waits for";
  run.signal(SIGTERM);
  BlockRun result;
  result.exit_status = run.wait_exit();
  result.publications = vesk_system::parse_publications(run.lines(Stream::out));
  result.errors = run.lines(Stream::err);
  return result;
}

bool published_speeds(const BlockRun& run) {
  for (const auto& publication : run.publications) {
    if (publication.is_speeds()) return true;
  }
  return false;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

class HostilePeerTest : public ::testing::Test {
 protected:
  std::string socket_path() const {
    return video_scene_wire::channel_socket_path(dir_.path(), kChannel);
  }
  std::string trace_path() const { return trace_dir_.file("trace"); }

  // The block runs beside a live provider and never subscribes: each
  // attempt's subscribe fails with the peer status and nothing is published.
  void expect_block_refuses() {
    // Three attempts a second apart: the block keeps trying.
    const BlockRun run = run_block(dir_.path(), trace_path(), [&](const ChildProcess&) {
      return traced_subscribe_statuses(trace_path()).size() >= 3;
    });
    EXPECT_EQ(run.exit_status, 0) << joined(run.errors);
    EXPECT_FALSE(published_speeds(run));
    const std::vector<int> statuses = traced_subscribe_statuses(trace_path());
    EXPECT_GE(statuses.size(), 3u) << "the block stopped trying";
    for (const int status : statuses) EXPECT_EQ(status, kVideoSceneSubscriberEpeer);
  }

  void expect_block_publishes() {
    const BlockRun run = run_block(dir_.path(), trace_path(), [](const ChildProcess& block) {
      for (const std::string& line : block.lines(Stream::out)) {
        const auto publication = vesk_system::parse_publication(line);
        if (publication && publication->is_speeds()) return true;
      }
      return false;
    });
    EXPECT_EQ(run.exit_status, 0) << joined(run.errors);
    EXPECT_TRUE(published_speeds(run)) << joined(run.errors);
    const std::vector<int> statuses = traced_subscribe_statuses(trace_path());
    ASSERT_FALSE(statuses.empty());
    EXPECT_EQ(statuses.front(), 0);
  }

  TempDir dir_;
  TempDir trace_dir_;
};

// A place another user may write to or owns, made so after the service
// started in it.
struct LaxPlace {
  const char* name;
  bool on_directory;  // else on the socket
  mode_t mode;        // given to it, unless
  bool other_owner;   // it is given to another user instead (needs root)
};

void PrintTo(const LaxPlace& place, std::ostream* out) { *out << place.name; }

class LaxPlaceTest : public HostilePeerTest, public ::testing::WithParamInterface<LaxPlace> {};

TEST_P(LaxPlaceTest, BlockNeverSubscribes) {
  const LaxPlace& lax = GetParam();
  if (lax.other_owner) {
    VESK_SKIP_UNLESS_ROOT("give the place to another user");
  }
  SceneService service(dir_, kChannel, service_options());
  const std::string place = lax.on_directory ? dir_.path() : socket_path();
  if (lax.other_owner) {
    ASSERT_EQ(::chown(place.c_str(), kOtherUser, kOtherUser), 0);
  } else {
    ASSERT_EQ(::chmod(place.c_str(), lax.mode), 0);
  }
  expect_block_refuses();
  EXPECT_FALSE(service.process().wait_exit(std::chrono::milliseconds(0)));
}

INSTANTIATE_TEST_SUITE_P(Places, LaxPlaceTest,
                         ::testing::Values(LaxPlace{"DirWritableByGroup", true, 0770, false},
                                           LaxPlace{"DirWritableByOthers", true, 0703, false},
                                           LaxPlace{"SocketWritableByGroup", false, 0660, false},
                                           LaxPlace{"SocketWritableByOthers", false, 0602, false},
                                           LaxPlace{"DirOfAnotherUser", true, 0700, true},
                                           LaxPlace{"SocketOfAnotherUser", false, 0600, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// What a program run as kOtherUser must read, where that user may read it
// wherever the build lives (a private home, a 0700 temporary directory): a
// copy of the program, and copies of the files the sanitizers' options in
// the test's environment name, in a directory of that user's own.
class ForeignCopy {
 public:
  explicit ForeignCopy(const std::string& program) {
    program_ = copy(program);
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS"}) {
      if (const char* options = std::getenv(name)) environment_[name] = with_copies(options);
    }
    give_away(dir_.path());
  }
  const std::string& program() const { return program_; }
  // The options to run the program with, over the test's own.
  const std::map<std::string, std::string>& environment() const { return environment_; }

 private:
  std::string copy(const std::string& file) {
    const std::string to = dir_.file(std::to_string(copies_++) + "-" +
                                     std::filesystem::path(file).filename().string());
    std::filesystem::copy_file(file, to);
    give_away(to);
    return to;
  }
  static void give_away(const std::string& path) {
    if (::chown(path.c_str(), kOtherUser, kOtherUser) != 0) {
      throw std::system_error(errno, std::generic_category(), "chown " + path);
    }
  }
  // A sanitizer's options (name=value, separated by ':') with the file of
  // suppressions they name, the one file CI's options name, replaced by its
  // copy.
  std::string with_copies(const std::string& options) {
    const std::string key = "suppressions=";
    std::string result;
    std::size_t start = 0;
    while (start <= options.size()) {
      std::size_t end = options.find(':', start);
      if (end == std::string::npos) end = options.size();
      std::string option = options.substr(start, end - start);
      if (option.compare(0, key.size(), key) == 0 && option.size() > key.size()) {
        option = key + copy(option.substr(key.size()));
      }
      if (!result.empty()) result += ':';
      result += option;
      start = end + 1;
    }
    return result;
  }

  TempDir dir_;
  std::string program_;
  std::map<std::string, std::string> environment_;
  int copies_ = 0;
};

// The service runs as another user in a directory of that user's, and is
// reached through a link in the block's own directory that passes every
// check of the path: only its peer credentials give it away.
class ForeignProviderTest : public HostilePeerTest {
 protected:
  void link_into_block_dir(const std::string& service_dir) {
    const std::string served = video_scene_wire::channel_socket_path(service_dir, kChannel);
    ASSERT_EQ(::link(served.c_str(), socket_path().c_str()), 0);
    ASSERT_EQ(::chown(socket_path().c_str(), ::geteuid(), ::getegid()), 0);
    ASSERT_EQ(::chmod(socket_path().c_str(), 0600), 0);
  }
  TempDir service_dir_;
};

TEST_F(ForeignProviderTest, ProviderOfTheSameUserThroughTheLinkIsSubscribed) {
  SceneService service(service_dir_, kChannel, service_options());
  link_into_block_dir(service_dir_.path());
  expect_block_publishes();
}

TEST_F(ForeignProviderTest, ProviderRunningAsAnotherUserIsNeverSubscribed) {
  VESK_SKIP_UNLESS_ROOT("run the service as another user");
  if (::access(kSetpriv, X_OK) != 0) GTEST_SKIP() << kSetpriv << " is not installed";
  ASSERT_EQ(::chown(service_dir_.path().c_str(), kOtherUser, kOtherUser), 0);
  const ForeignCopy copy(vesk_system::video_scene_sim_path());
  std::vector<std::string> options{"--channel", std::to_string(kChannel)};
  for (const std::string& option : service_options()) options.push_back(option);
  std::vector<std::string> command{kSetpriv, "--reuid=" + std::to_string(kOtherUser),
                                   "--regid=" + std::to_string(kOtherUser), "--clear-groups",
                                   "--"};
  for (const std::string& word : vesk_system::program_command(copy.program(), options)) {
    command.push_back(word);
  }
  auto environment = copy.environment();
  environment["VIDEO_SCENE_RUNTIME_DIR"] = service_dir_.path();
  ChildProcess service(command, environment);
  ASSERT_TRUE(service.wait_for_line(Stream::out, vesk_system::contains("serving channel")))
      << joined(service.lines(Stream::err));
  link_into_block_dir(service_dir_.path());
  expect_block_refuses();
  EXPECT_FALSE(service.wait_exit(std::chrono::milliseconds(0)));
  service.signal(SIGTERM);
  EXPECT_EQ(service.wait_exit(), 0);
}

// A socket file left in the directory that the service must not take over.
class LeftSocketTest : public HostilePeerTest {
 protected:
  void leave_socket() {
    // Bound and closed: nothing listens, as after a crash.
    platform_common::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    ASSERT_TRUE(fd.valid());
    sockaddr_un address{};
    socklen_t length = 0;
    ASSERT_TRUE(video_scene_wire::make_socket_address(socket_path(), address, length));
    ASSERT_EQ(::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), length), 0);
  }
  void expect_service_refuses(const std::string& reason) {
    std::vector<std::string> options{"--channel", std::to_string(kChannel)};
    for (const std::string& option : service_options()) options.push_back(option);
    ChildProcess service(vesk_system::program_command(vesk_system::video_scene_sim_path(), options),
                         {{"VIDEO_SCENE_RUNTIME_DIR", dir_.path()}});
    EXPECT_EQ(service.wait_exit(), 2);
    const std::string errors = joined(service.lines(Stream::err));
    EXPECT_NE(errors.find(socket_path()), std::string::npos) << errors;
    EXPECT_NE(errors.find(reason), std::string::npos) << errors;
    struct stat st {};
    EXPECT_EQ(::lstat(socket_path().c_str(), &st), 0) << "the left socket was removed";
  }
};

TEST_F(LeftSocketTest, SocketOfAnotherUserIsNotTakenOver) {
  VESK_SKIP_UNLESS_ROOT("give the socket to another user");
  leave_socket();
  ASSERT_EQ(::chown(socket_path().c_str(), kOtherUser, kOtherUser), 0);
  expect_service_refuses("owned by another user");
}

TEST_F(LeftSocketTest, SocketOthersMayWriteIsNotTakenOver) {
  leave_socket();
  ASSERT_EQ(::chmod(socket_path().c_str(), 0666), 0);
  expect_service_refuses("may be written by group or others");
}

}  // namespace
}  // namespace vesk_stress

/*
 * Runs the simulator as a child process on a temporary directory and gives tests two kinds of
 * client for it. The child and this process find each other's sockets through
 * VIDEO_SCENE_RUNTIME_DIR, which is set in both. A raw client connects first and then trades one
 * hello for one ack on the same descriptor. The counting client registers its callbacks before it
 * subscribes and is counted up from them. CPU time is read from /proc, which ties that part to
 * Linux.
 */
#include "service_fixture.h"

#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "video_scene_wire/channel_socket.h"
#include "video_scene_wire/frame.h"
#include "video_scene_wire/frame_reader.h"
#include "video_scene_wire/handshake.h"
#include "video_scene_wire/socket_io.h"

namespace vss_sim_test {

namespace wire = video_scene_wire;

void ServiceTest::SetUp() { ::setenv("VIDEO_SCENE_RUNTIME_DIR", dir_.path().c_str(), 1); }

std::unique_ptr<vesk_test::ChildProcess> ServiceTest::launch(
    const std::vector<std::string>& args, const vesk_test::Environment& environment) {
  vesk_test::Environment env{{"VIDEO_SCENE_RUNTIME_DIR", dir_.path()}};
  // Applied last, so an entry of the caller replaces the directory set above.
  for (const auto& [name, value] : environment) env[name] = value;
  return std::make_unique<vesk_test::ChildProcess>(
      vesk_test::program_command(VIDEO_SCENE_SIM_PATH, args), env);
}

std::unique_ptr<vesk_test::ChildProcess> ServiceTest::start(
    const std::vector<std::string>& args, const vesk_test::Environment& environment) {
  auto sim = launch(args, environment);
  if (!sim->wait_for_line(vesk_test::Stream::out, vesk_test::contains("serving channel "))) {
    // The child goes away with sim on return, so its standard error is put into the failure here.
    ADD_FAILURE() << "video-scene-sim did not start serving: " << sim->text(vesk_test::Stream::err);
    return nullptr;
  }
  return sim;
}

std::string ServiceTest::socket_path(int channel) const {
  return wire::channel_socket_path(dir_.path(), channel);
}

std::string ServiceTest::write_file(const std::string& name, const std::string& text) const {
  const std::string path = dir_.file(name);
  std::ofstream(path) << text;
  return path;
}

platform_common::UniqueFd connect_to(const std::string& path) {
  platform_common::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un address{};
  socklen_t length = 0;
  // The order matters: address and length are filled in by the second test before connect reads
  // them in the third.
  if (!fd.valid() || !wire::make_socket_address(path, address, length) ||
      ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), length) != 0) {
    return platform_common::UniqueFd();
  }
  return fd;
}

std::optional<int> exchange_hello(int fd, std::uint16_t channel, std::uint32_t flags,
                                  std::uint16_t version) {
  wire::Hello hello;
  hello.version = version;
  hello.channel = channel;
  hello.flags = flags;
  const auto frame = wire::make_frame(wire::encode_hello(hello));
  // MSG_NOSIGNAL turns a send to a closed connection into an error; a SIGPIPE would end the whole
  // test program. A short send counts as a failure too.
  if (::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(frame.size())) {
    return std::nullopt;
  }
  // Exactly the ack's frame, so that what follows stays in the socket for
  // the test.
  std::uint8_t answer[4 + wire::kAckSize];
  std::size_t got = 0;
  // One deadline for the whole ack, so an answer that trickles in cannot extend the wait with each
  // read.
  const auto deadline = wire::Clock::now() + std::chrono::seconds(30);
  while (got < sizeof answer) {
    if (wire::poll_until(fd, POLLIN, deadline) <= 0) return std::nullopt;
    const ssize_t n = ::recv(fd, answer + got, sizeof answer - got, 0);
    // Zero means that the peer closed the connection before the ack was complete.
    if (n <= 0) return std::nullopt;
    got += static_cast<std::size_t>(n);
  }
  wire::FrameReader reader(64);
  reader.append(answer, sizeof answer);
  wire::FrameReader::View view;
  if (reader.next(view) != wire::FrameReader::Result::kFrame) return std::nullopt;
  const auto ack = wire::decode_ack(view.data, view.size);
  if (!ack) return std::nullopt;
  return static_cast<int>(ack->status);
}

CountingSubscriber::CountingSubscriber(int channel)
    : handle_(video_scene_subscriber_create(channel, VIDEO_SCENE_SUBSCRIBER_FORMAT_SCENE, this)) {
  // The callbacks are set in the body, when both counters are already initialised.
  video_scene_subscriber_set_velocity_enabled(handle_);
  video_scene_subscriber_set_bounding_box_enabled(handle_);
  video_scene_subscriber_set_on_message_arrived_callback(handle_, &CountingSubscriber::on_message);
  video_scene_subscriber_set_on_disconnect_callback(handle_, &CountingSubscriber::on_disconnect);
}

// Runs before the members are destroyed, so the counters still exist while the handle is being
// deleted.
CountingSubscriber::~CountingSubscriber() { video_scene_subscriber_delete(handle_); }

int CountingSubscriber::subscribe() { return video_scene_subscriber_subscribe(handle_); }

void CountingSubscriber::on_message(void*, void* user_data) {
  ++static_cast<CountingSubscriber*>(user_data)->messages_;
}

void CountingSubscriber::on_disconnect(void* user_data) {
  ++static_cast<CountingSubscriber*>(user_data)->disconnects_;
}

double cpu_seconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The command name in parentheses may hold blanks; the fields after it
  // are numbered from 3, utime and stime being 14 and 15.
  const auto close = text.rfind(')');
  // Also the way out when the file could not be read and the text is empty.
  if (close == std::string::npos) return -1;
  // Skips the parenthesis and the blank: in "12 (a b) S 1" the first field read is "S", number 3.
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  double ticks = 0;
  for (int number = 3; number <= 15 && fields >> field; ++number) {
    if (number >= 14) ticks += std::stod(field);
  }
  // With 100 ticks a second, 150 user and 100 system ticks give 2.5 seconds.
  return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

}  // namespace vss_sim_test

#include "subscription.h"

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <vector>

#include "scene.h"

namespace scene_subscriber {

namespace wire = video_scene_wire;

struct SubscriptionState {
  SubscriptionState(ProviderConnection connection, const Callbacks& callbacks)
      : fd(std::move(connection.fd)), reader(std::move(connection.reader)), callbacks(callbacks) {}

  platform_common::UniqueFd fd;
  wire::FrameReader reader;
  const Callbacks callbacks;
  // Set by stop(): no callback may start once it is seen. The reader checks
  // it before each callback; stop() then wakes the reader and waits for it.
  std::atomic<bool> stopping{false};
};

namespace {

enum class Ending { kStopped, kLost };

void report(const char* text) {
  const std::string line = std::string("video_scene_subscriber: ") + text + "\n";
  const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
  (void)written;
}

Ending read_until_end(SubscriptionState& shared) {
  std::vector<std::uint8_t> chunk(64 * 1024);
  for (;;) {
    wire::FrameReader::View frame;
    wire::FrameReader::Result result;
    while ((result = shared.reader.next(frame)) == wire::FrameReader::Result::kFrame) {
      if (shared.stopping.load()) return Ending::kStopped;
      if (shared.callbacks.on_message_arrived != nullptr) {
        scene_area_t area{frame.data, frame.size};
        shared.callbacks.on_message_arrived(&area, shared.callbacks.user_data);
      }
    }
    // An oversized frame cannot be skipped: nothing after it can be trusted.
    if (result == wire::FrameReader::Result::kOversized) return Ending::kLost;
    if (shared.stopping.load()) return Ending::kStopped;
    const ssize_t n = ::recv(shared.fd.get(), chunk.data(), chunk.size(), 0);
    if (n > 0) {
      shared.reader.append(chunk.data(), static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // End of stream (clean or in the middle of a frame) or a read error: the
    // subscription is gone either way. stop() also ends up here, through
    // shutdown(), and is told apart by its flag.
    return shared.stopping.load() ? Ending::kStopped : Ending::kLost;
  }
}

void run_reader(const std::shared_ptr<SubscriptionState>& shared) noexcept {
  Ending ending = Ending::kLost;
  try {
    ending = read_until_end(*shared);
  } catch (...) {
    report("a message callback threw an exception; ending the subscription");
  }
  if (ending != Ending::kLost || shared->stopping.load()) return;
  if (shared->callbacks.on_disconnect == nullptr) return;
  try {
    shared->callbacks.on_disconnect(shared->callbacks.user_data);
  } catch (...) {
    report("the disconnect callback threw an exception");
  }
}

}  // namespace

Subscription::Subscription(ProviderConnection connection, const Callbacks& callbacks)
    : shared_(std::make_shared<SubscriptionState>(std::move(connection), callbacks)) {
  reader_ = std::thread([shared = shared_] { run_reader(shared); });
}

Subscription::~Subscription() { stop(); }

void Subscription::stop() noexcept {
  if (!reader_.joinable()) return;
  shared_->stopping.store(true);
  // Wakes a reader blocked in recv(); the descriptor itself stays open until
  // the reader is done, so its number cannot be reused under it.
  ::shutdown(shared_->fd.get(), SHUT_RDWR);
  if (reader_.get_id() == std::this_thread::get_id()) {
    reader_.detach();
  } else {
    reader_.join();
  }
}

}  // namespace scene_subscriber

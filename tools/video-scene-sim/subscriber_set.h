// The service's connections: each greets, is answered, and then receives
// whole frames from a queue of its own, written without blocking.
#ifndef VIDEO_SCENE_SIM_SUBSCRIBER_SET_H
#define VIDEO_SCENE_SIM_SUBSCRIBER_SET_H

#include <poll.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <vector>

#include "stall_policy.h"
#include "video_scene_wire/frame_reader.h"
#include "video_scene_wire/socket_io.h"
#include "platform_common/unique_fd.h"

namespace video_scene_sim {

using Frame = std::shared_ptr<const std::vector<std::uint8_t>>;
// The frame of one message for a subscriber that asked with these hello flags.
using FrameFor = std::function<Frame(std::uint32_t hello_flags)>;

class SubscriberSet {
 public:
  explicit SubscriberSet(int channel);

  // Entries for poll(), one per connection, in the set's own order; handle()
  // takes them back after the call.
  void add_poll_entries(std::vector<pollfd>& entries) const;
  void handle(const pollfd* entries, std::size_t count);

  enum class AcceptResult {
    kDone,      // every waiting connection taken
    kNoRoom,    // out of descriptors (or memory): try again later
    kFailed,    // another error, errno says which: try again later
  };
  // Takes every waiting connection. On kNoRoom and kFailed errno is that of
  // the failed accept.
  AcceptResult accept_from(int listen_fd);

  // Connections that greeted and were accepted.
  std::size_t subscriber_count() const;
  // Subscribers accepted since the start, those gone included.
  std::uint64_t greeted_total() const { return greeted_total_; }

  // Queues the message for every subscriber. With a limit, a subscriber
  // that already has that many frames waiting loses this one (whole); a
  // frame once started is always finished. Returns how many lost it.
  std::size_t broadcast(const FrameFor& frame_for, std::size_t queue_limit);

  // Every queued frame has been handed to the kernel.
  bool drained() const;

  // Some subscriber has fewer than `queue_limit` frames waiting.
  bool any_has_room(std::size_t queue_limit) const;
  // Some subscriber still gets frames: greeted, and not being closed.
  bool any_open() const;

  // Closes the connection of the subscriber at `pick` modulo their number;
  // one in the middle of a frame is closed once that frame is out and gets
  // nothing more. False when there was no subscriber.
  bool drop_subscriber(std::size_t pick);

  // Closes the subscribers' connections; greetings under way stay.
  void close_subscribers();

  // Reports on standard error each subscriber that has had frames waiting
  // without taking any for a while, and drops it when the policy says so.
  void watch_stalls(video_scene_wire::Clock::time_point now, const StallPolicy& policy);

  // Connections that never greeted are closed after this long.
  static constexpr std::chrono::seconds kGreetingTimeout{5};
  void close_stale_greetings(video_scene_wire::Clock::time_point now);

 private:
  struct Connection {
    platform_common::UniqueFd fd;
    video_scene_wire::FrameReader reader{64};  // a hello is 12 bytes
    video_scene_wire::Clock::time_point accepted_at;
    bool greeted = false;
    bool closing = false;  // answered a bad hello; closed once that is written
    std::uint32_t flags = 0;
    std::deque<Frame> queue;
    std::size_t front_sent = 0;  // bytes of queue.front() already written
    pid_t pid = 0;               // from the peer credentials; 0 when unknown
    // While frames wait: since when it has taken none of them.
    video_scene_wire::Clock::time_point idle_since;
    // How long it had been idle when its stall under way was last reported.
    std::optional<video_scene_wire::Clock::duration> stall_reported_at;
  };

  void enqueue(Connection& c, Frame frame);

  // False when the connection is finished and must go.
  bool read_from(Connection& c);
  bool write_to(Connection& c);

  int channel_;
  std::list<Connection> connections_;
  std::uint64_t greeted_total_ = 0;
};

}  // namespace video_scene_sim

#endif  // VIDEO_SCENE_SIM_SUBSCRIBER_SET_H

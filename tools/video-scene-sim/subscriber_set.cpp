/*
 * Keeps a list of non-blocking connections and takes each from its hello through the
 * acknowledgement to queued frames. The entries built by add_poll_entries come back to handle,
 * which reads hellos, sends waiting bytes and erases finished connections. broadcast queues a
 * frame for each open subscriber and tries to send at once; what the socket does not take waits
 * for POLLOUT. `greeted` admits a connection to broadcasts, while `closing` lets its queue run out
 * before it goes. read_from and write_to return false for a connection that is over, and their
 * caller erases it.
 */
#include "subscriber_set.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstdio>

#include "video_scene_wire/frame.h"
#include "video_scene_wire/handshake.h"
#include "video_scene_wire/socket_io.h"

namespace video_scene_sim {

namespace wire = video_scene_wire;

SubscriberSet::SubscriberSet(int channel) : channel_(channel) {}

void SubscriberSet::add_poll_entries(std::vector<pollfd>& entries) const {
  for (const Connection& c : connections_) {
    // A closing connection asks for no input, but poll still reports POLLHUP and POLLERR for it.
    short events = c.closing ? 0 : POLLIN;
    if (!c.queue.empty()) events |= POLLOUT;
    entries.push_back(pollfd{c.fd.get(), events, 0});
  }
}

// Pairs entries with connections by position, so none may be erased between add_poll_entries and
// this call. Connections accepted since then sit at the list's end, past `count`, and wait for the
// next round.
void SubscriberSet::handle(const pollfd* entries, std::size_t count) {
  std::size_t i = 0;
  // `i` advances also after an erase, because the entries still describe the list as it was
  // polled.
  for (auto it = connections_.begin(); it != connections_.end() && i < count; ++i) {
    const short revents = entries[i].revents;
    bool keep = true;
    if (revents & (POLLIN | POLLHUP | POLLERR)) keep = read_from(*it);
    if (keep && (revents & POLLOUT)) keep = write_to(*it);
    // Ends a refused connection once its ack is out, or a dropped one once its last frame is
    // complete.
    if (keep && it->closing && it->queue.empty()) keep = false;
    it = keep ? std::next(it) : connections_.erase(it);
  }
}

SubscriberSet::AcceptResult SubscriberSet::accept_from(int listen_fd) {
  for (;;) {
    const int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
      switch (errno) {
        case EINTR:
        case ECONNABORTED:  // gone before it was taken; the next may wait
          continue;
        case EAGAIN:
#if EWOULDBLOCK != EAGAIN
        case EWOULDBLOCK:
#endif
          return AcceptResult::kDone;
        case EMFILE:
        case ENFILE:
        case ENOBUFS:
        case ENOMEM:
          // The pending connection stays in the backlog, so the listening socket remains readable
          // and the caller has to pause.
          return AcceptResult::kNoRoom;
        default:
          return AcceptResult::kFailed;
      }
    }
    Connection c;
    c.fd.reset(fd);
    c.accepted_at = wire::Clock::now();
    if (const auto peer = wire::peer_credentials(fd)) c.pid = peer->pid;
    connections_.push_back(std::move(c));
  }
}

std::size_t SubscriberSet::subscriber_count() const {
  std::size_t n = 0;
  for (const Connection& c : connections_) n += c.greeted ? 1 : 0;
  return n;
}

// Returns how many subscribers missed this message because their queue was full; a limit of 0
// means no limit. With a limit of 2 and queues of 0, 2 and 1 frames, the second is skipped and the
// result is 1.
std::size_t SubscriberSet::broadcast(const FrameFor& frame_for, std::size_t queue_limit) {
  std::size_t lost = 0;
  for (auto it = connections_.begin(); it != connections_.end();) {
    Connection& c = *it;
    if (!c.greeted || c.closing) {
      ++it;
      continue;
    }
    if (queue_limit != 0 && c.queue.size() >= queue_limit) {
      ++lost;
      ++it;
      continue;
    }
    enqueue(c, frame_for(c.flags));
    it = write_to(c) ? std::next(it) : connections_.erase(it);
  }
  return lost;
}

bool SubscriberSet::drained() const {
  for (const Connection& c : connections_) {
    if (!c.queue.empty()) return false;
  }
  return true;
}

// Needs a limit above 0: unlike in broadcast, 0 here means that nobody has room.
bool SubscriberSet::any_has_room(std::size_t queue_limit) const {
  for (const Connection& c : connections_) {
    if (c.greeted && !c.closing && c.queue.size() < queue_limit) return true;
  }
  return false;
}

bool SubscriberSet::any_open() const {
  for (const Connection& c : connections_) {
    if (c.greeted && !c.closing) return true;
  }
  return false;
}

bool SubscriberSet::drop_subscriber(std::size_t pick) {
  std::vector<std::list<Connection>::iterator> open;
  for (auto it = connections_.begin(); it != connections_.end(); ++it) {
    if (it->greeted && !it->closing) open.push_back(it);
  }
  if (open.empty()) return false;
  // Any `pick` is valid: with 3 open subscribers, 7 selects index 1.
  const auto it = open[pick % open.size()];
  if (it->front_sent == 0) {
    connections_.erase(it);
    return true;
  }
  // The front frame is partly sent, so it alone is kept and finished, and the subscriber sees no
  // truncated frame.
  it->queue.resize(1);
  it->closing = true;
  return true;
}

void SubscriberSet::close_subscribers() {
  for (auto it = connections_.begin(); it != connections_.end();) {
    it = it->greeted ? connections_.erase(it) : std::next(it);
  }
}

void SubscriberSet::enqueue(Connection& c, Frame frame) {
  // A stall is timed from the moment something waits. Without this restart, a subscriber idle for
  // 60 s because nothing was sent would be reported at once.
  if (c.queue.empty()) {
    c.idle_since = wire::Clock::now();
    c.stall_reported_at.reset();
  }
  c.queue.push_back(std::move(frame));
}

void SubscriberSet::watch_stalls(wire::Clock::time_point now, const StallPolicy& policy) {
  using std::chrono::duration_cast;
  using std::chrono::seconds;
  for (auto it = connections_.begin(); it != connections_.end();) {
    Connection& c = *it;
    if (!c.greeted || c.closing || c.queue.empty()) {
      ++it;
      continue;
    }
    const auto stalled_for = now - c.idle_since;
    const long long secs = static_cast<long long>(duration_cast<seconds>(stalled_for).count());
    switch (policy.decide(stalled_for, c.stall_reported_at)) {
      case StallPolicy::Action::kNone:
        break;
      case StallPolicy::Action::kReport:
        std::fprintf(stderr,
                     "video-scene-sim: the replay waits for subscriber process %ld, which has "
                     "taken nothing for %lld s\n",
                     static_cast<long>(c.pid), secs);
        // Stored as stall length, not as a time of day: a report made at 12 s makes the next one
        // due at 42 s.
        c.stall_reported_at = stalled_for;
        break;
      case StallPolicy::Action::kDrop:
        std::fprintf(stderr,
                     "video-scene-sim: dropping subscriber process %ld, which took nothing for "
                     "%lld s (--stall-timeout %lld)\n",
                     static_cast<long>(c.pid), secs,
                     static_cast<long long>(policy.drop_after()->count()));
        // At once, even in the middle of a frame: one that does not read
        // would never let it be finished, and its library reports the
        // truncated frame as the end of the subscription.
        it = connections_.erase(it);
        continue;
    }
    ++it;
  }
}

void SubscriberSet::close_stale_greetings(wire::Clock::time_point now) {
  for (auto it = connections_.begin(); it != connections_.end();) {
    // Counted from the accept, so a hello trickling in gains no time. Refused connections are not
    // greeted either, so one that does not take its ack also ends here.
    const bool stale = !it->greeted && now - it->accepted_at > kGreetingTimeout;
    it = stale ? connections_.erase(it) : std::next(it);
  }
}

bool SubscriberSet::read_from(Connection& c) {
  std::uint8_t chunk[256];
  for (;;) {
    const ssize_t n = ::recv(c.fd.get(), chunk, sizeof chunk, 0);
    if (n == 0) return false;  // the subscriber left
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno == EAGAIN || errno == EWOULDBLOCK;
    }
    // After its hello a subscriber has nothing more to say.
    if (c.greeted || c.closing) return false;
    c.reader.append(chunk, static_cast<std::size_t>(n));
    wire::FrameReader::View frame;
    const auto result = c.reader.next(frame);
    if (result == wire::FrameReader::Result::kNeedMore) continue;
    // No branch below sets kAccepted; acceptance rests on the default status of Ack.
    wire::Ack ack;
    std::optional<wire::Hello> hello;
    if (result == wire::FrameReader::Result::kFrame) hello = wire::decode_hello(frame.data, frame.size);
    if (!hello) {
      ack.status = wire::AckStatus::kMalformedHello;
    } else if (hello->version != wire::kProtocolVersion) {
      ack.status = wire::AckStatus::kUnsupportedVersion;
    } else if ((hello->flags & ~wire::kKnownHelloFlags) != 0) {
      // Checked after the version: another version may give them a meaning.
      ack.status = wire::AckStatus::kMalformedHello;
    } else if (hello->channel != channel_) {
      ack.status = wire::AckStatus::kWrongChannel;
    }
    // Overrides the verdicts above, even a wrong version or channel, when more bytes follow the
    // hello.
    if (c.reader.mid_frame()) ack.status = wire::AckStatus::kMalformedHello;
    c.greeted = ack.status == wire::AckStatus::kAccepted;
    c.closing = !c.greeted;
    if (c.greeted) ++greeted_total_;
    if (hello) c.flags = hello->flags;
    // broadcast skips connections not yet greeted, so the ack is the first frame in the queue.
    enqueue(c, std::make_shared<const std::vector<std::uint8_t>>(
                   wire::make_frame(wire::encode_ack(ack))));
    return write_to(c);
  }
}

bool SubscriberSet::write_to(Connection& c) {
  while (!c.queue.empty()) {
    const std::vector<std::uint8_t>& frame = *c.queue.front();
    const ssize_t n = ::send(c.fd.get(), frame.data() + c.front_sent, frame.size() - c.front_sent,
                             MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno == EAGAIN || errno == EWOULDBLOCK;  // the rest when it is writable
    }
    // A send may take part of a frame: after 600 of 1000 bytes, the next one starts at offset 600
    // with 400 left.
    c.front_sent += static_cast<std::size_t>(n);
    // Even a partial send counts as progress and ends the stall.
    if (n > 0) {
      c.idle_since = wire::Clock::now();
      c.stall_reported_at.reset();
    }
    if (c.front_sent == frame.size()) {
      c.queue.pop_front();
      c.front_sent = 0;
    }
  }
  return true;
}

}  // namespace video_scene_sim

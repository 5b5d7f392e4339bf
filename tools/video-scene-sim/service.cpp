#include "service.h"

#include <poll.h>
#include <sys/timerfd.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>

#include "cadence.h"
#include "frame_out.h"
#include "scene_generator.h"
#include "video_scene_wire/frame.h"
#include "video_scene_wire/handshake.h"

namespace video_scene_sim {

namespace wire = video_scene_wire;
using wire::Clock;

namespace {

// Frames a generated subscriber may have waiting beyond what the kernel
// holds; more and it loses messages instead of slowing the others.
constexpr std::size_t kGeneratedQueueLimit = 4;
// How long the end of a generated run waits for queued frames to go out.
constexpr std::chrono::seconds kFinalDrain{2};
// A looping replay pass that reached no subscriber waits this long (or for a
// new subscriber) before the next, instead of running again at once.
constexpr std::chrono::milliseconds kIdlePassPause{500};
// Out of descriptors, accepting is tried again this often.
constexpr std::chrono::milliseconds kAcceptPause{100};
// A failing accept is reported again at most this often.
constexpr std::chrono::seconds kAcceptReportEvery{10};

std::uint64_t epoch_microseconds() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1000000u +
         static_cast<std::uint64_t>(now.tv_nsec / 1000);
}

// A video's position as the clock's duration, held within a range where
// adding it to the clock's times cannot overflow: a broken container's times
// can be anything.
Clock::duration clock_duration(double seconds) {
  constexpr double kMaxSeconds = 1e9;  // 31 years; the clock holds 292
  if (!(seconds > 0)) return Clock::duration::zero();
  return std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(std::min(seconds, kMaxSeconds)));
}

scene_writer::Scene filtered(const scene_writer::Scene& scene, std::uint32_t flags) {
  scene_writer::Scene out = scene;
  for (auto& object : out.objects) {
    if ((flags & wire::kWantVelocity) == 0) object.velocity.reset();
    if ((flags & wire::kWantBoundingBox) == 0) object.box.reset();
  }
  return out;
}

// Encodes a scene once for each combination of wanted properties in use.
FrameFor scene_frames(const scene_writer::Scene& scene) {
  auto cache = std::make_shared<std::array<Frame, 4>>();
  return [cache, &scene](std::uint32_t flags) {
    const std::uint32_t wanted = flags & (wire::kWantVelocity | wire::kWantBoundingBox);
    Frame& frame = (*cache)[wanted];
    if (!frame) {
      frame = std::make_shared<const std::vector<std::uint8_t>>(
          wire::make_frame(scene_writer::encode(filtered(scene, wanted))));
    }
    return frame;
  };
}

platform_common::UniqueFd make_timer() {
  const int fd = ::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
  if (fd < 0) throw std::runtime_error(std::string("timerfd_create: ") + std::strerror(errno));
  return platform_common::UniqueFd(fd);
}

}  // namespace

Service::Service(const Options& options, ServiceSocket& socket, program_support::StopSignals& signals)
    : timer_(make_timer()),
      options_(options),
      socket_(socket),
      signals_(signals),
      subscribers_(options.channel),
      drop_random_(options.seed),
      stall_policy_(options.stall_timeout_s
                        ? std::optional<std::chrono::seconds>(*options.stall_timeout_s)
                        : std::nullopt) {}

void Service::start_drops() {
  // Only once the subscribers it waits for are there: dropping one earlier
  // could keep the count from ever being reached on a slow machine.
  if (options_.drop_every_ms) next_drop_ = Clock::now();
}

void Service::drop_if_due(Clock::time_point now) {
  if (!next_drop_ || now < *next_drop_) return;
  subscribers_.drop_subscriber(static_cast<std::size_t>(drop_random_()));
  // Between half and one and a half intervals, so that drops do not fall
  // into step with the sender's or the subscribers' own cadence.
  const auto interval = std::chrono::milliseconds(*options_.drop_every_ms);
  std::uniform_int_distribution<long long> spread(interval.count() * 500,
                                                  interval.count() * 1500);
  next_drop_ = now + std::chrono::microseconds(spread(drop_random_));
}

bool Service::serve_once(Clock::time_point until) {
  const auto now = Clock::now();
  drop_if_due(now);
  subscribers_.close_stale_greetings(now);
  // Woken at least once a second to drop greetings that never finish.
  if (next_drop_) until = std::min(until, *next_drop_);
  const bool accepting = now >= accept_paused_until_;
  if (!accepting) until = std::min(until, accept_paused_until_);
  if (until > now + std::chrono::seconds(1)) until = now + std::chrono::seconds(1);
  // The deadline is kept by a timer armed at it to the nanosecond: a wait in
  // whole milliseconds, rounded up, sent the scenes of a fast rate in bursts.
  const bool timed = until > now && arm_timer(until);
  poll_entries_.clear();
  poll_entries_.push_back(pollfd{signals_.fd(), POLLIN, 0});
  poll_entries_.push_back(pollfd{socket_.listen_fd(), static_cast<short>(accepting ? POLLIN : 0), 0});
  poll_entries_.push_back(pollfd{timed ? timer_.get() : -1, POLLIN, 0});
  subscribers_.add_poll_entries(poll_entries_);
  // Without the timer, whole milliseconds again rather than a spin.
  const int fallback_ms =
      until > now
          ? static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(until - now).count())
          : 0;
  const int n = ::poll(poll_entries_.data(), poll_entries_.size(), timed ? -1 : fallback_ms);
  if (n < 0) {
    if (errno == EINTR) return true;
    std::perror("video-scene-sim: poll");
    stopped_ = true;
    return false;
  }
  if (poll_entries_[1].revents & POLLIN) accept_subscribers(Clock::now());
  subscribers_.handle(poll_entries_.data() + 3, poll_entries_.size() - 3);
  return true;
}

bool Service::arm_timer(Clock::time_point at) {
  // The steady clock is CLOCK_MONOTONIC, the timer's clock.
  const auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch());
  itimerspec setting{};
  setting.it_value.tv_sec = static_cast<time_t>(since.count() / 1000000000);
  setting.it_value.tv_nsec = static_cast<long>(since.count() % 1000000000);
  if (setting.it_value.tv_sec == 0 && setting.it_value.tv_nsec == 0) return false;  // would disarm it
  // Arming again also clears an expiry not read.
  return ::timerfd_settime(timer_.get(), TFD_TIMER_ABSTIME, &setting, nullptr) == 0;
}

void Service::accept_subscribers(Clock::time_point now) {
  const SubscriberSet::AcceptResult result = subscribers_.accept_from(socket_.listen_fd());
  if (result == SubscriberSet::AcceptResult::kDone) {
    accept_failing_ = false;
    return;
  }
  // The connection stays in the listening socket's queue, which keeps it
  // readable: looked at again at once, it would keep the loop spinning.
  const int error = errno;
  accept_paused_until_ = now + kAcceptPause;
  if (accept_failing_ && now - accept_failure_logged_at_ < kAcceptReportEvery) return;
  accept_failing_ = true;
  accept_failure_logged_at_ = now;
  if (result == SubscriberSet::AcceptResult::kNoRoom) {
    std::fprintf(stderr,
                 "video-scene-sim: out of file descriptors (%s): new subscribers wait until "
                 "some are free\n",
                 std::strerror(error));
  } else {
    std::fprintf(stderr, "video-scene-sim: cannot accept subscribers (%s): trying again\n",
                 std::strerror(error));
  }
}

template <typename Done>
bool Service::serve_until(Clock::time_point deadline, Done done) {
  // Even with nothing to wait for (a generator behind its cadence, a replay
  // whose subscribers take every message at once) the sockets are looked at,
  // so that new subscribers are answered whatever the load.
  bool looked = false;
  for (;;) {
    if (stopped_ || signals_.stop_requested()) {
      stopped_ = true;
      return false;
    }
    const bool finished = done() || Clock::now() >= deadline;
    if (finished && looked) return true;
    if (!serve_once(finished ? Clock::now() : deadline)) return false;
    looked = true;
  }
}

bool Service::serve_until_drained() {
  // Each time the sockets were looked at (at least once a second), the
  // subscribers the replay waits for are checked for stalls.
  return serve_until(Clock::time_point::max(), [&] {
    subscribers_.watch_stalls(Clock::now(), stall_policy_);
    return subscribers_.drained();
  });
}

bool Service::wait_for_subscribers() {
  const auto wanted = static_cast<std::size_t>(options_.wait_subscribers);
  return serve_until(Clock::time_point::max(),
                     [&] { return subscribers_.subscriber_count() >= wanted; });
}

bool Service::count_reached() const { return options_.count && sent_ >= *options_.count; }

template <typename Write>
bool Service::recorded(Write write) {
  if (record_ == nullptr || write(*record_)) return true;
  // A stop signal that ended a waiting write ends the run as any stop does.
  record_failed_ = !record_->stopped();
  stopped_ = true;
  return false;
}

bool Service::wait_for_room() {
  // Only subscribers hold the source back: with none to take the messages
  // (--wait-subscribers 0, or the last one gone) they go out, and into the
  // record, as fast as the source makes them, instead of waiting for one
  // that may never come.
  return serve_until(Clock::time_point::max(), [&] {
    return !subscribers_.any_open() || subscribers_.any_has_room(kGeneratedQueueLimit);
  });
}

void Service::run_generated() {
  if (!wait_for_subscribers()) return;
  start_drops();
  GeneratorSettings settings;
  settings.objects = options_.objects;
  settings.rate = options_.rate;
  settings.frac_bits = options_.frac_bits;
  settings.seed = options_.seed;
  SceneGenerator generator(settings);
  const auto period = std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(1.0 / options_.rate));
  Cadence cadence(period, Clock::now());
  while (!count_reached()) {
    if (options_.max_rate) {
      if (!wait_for_room()) return;
    } else if (!serve_until(cadence.due(), [] { return false; })) {
      return;
    }
    const scene_writer::Scene scene = generator.next(epoch_microseconds());
    subscribers_.broadcast(scene_frames(scene), kGeneratedQueueLimit);
    const auto sent = Clock::now();
    ++sent_;
    // Paced by the schedule, or by the subscribers under --max-rate.
    const auto due = options_.max_rate ? Clock::now() : cadence.scheduled();
    if (!recorded([&](MessageRecord& r) { return r.scene(scene, due); })) return;
    cadence.sent(sent, Clock::now());
  }
  serve_until(Clock::now() + kFinalDrain, [&] { return subscribers_.drained(); });
}

bool Service::send_step(const ReplayStep& step, bool& reached) {
  if (!std::holds_alternative<DisconnectStep>(step) && !std::holds_alternative<SleepStep>(step)) {
    reached = reached || subscribers_.subscriber_count() > 0;
  }
  if (const auto* scene = std::get_if<SceneStep>(&step)) {
    subscribers_.broadcast(scene_frames(scene->scene), 0);
    ++sent_;
    return recorded([&](MessageRecord& r) { return r.scene(scene->scene, replay_time_); }) &&
           serve_until_drained();
  }
  if (const auto* raw = std::get_if<RawStep>(&step)) {
    const Frame frame = std::make_shared<const std::vector<std::uint8_t>>(wire::make_frame(raw->bytes));
    subscribers_.broadcast([&](std::uint32_t) { return frame; }, 0);
    ++sent_;
    return recorded([&](MessageRecord& r) { return r.raw(raw->bytes, replay_time_); }) &&
           serve_until_drained();
  }
  if (std::holds_alternative<DisconnectStep>(step)) {
    subscribers_.close_subscribers();
    return recorded([&](MessageRecord& r) { return r.disconnect(replay_time_); }) &&
           serve_until(Clock::now(), [] { return true; });
  }
  const auto& sleep = std::get<SleepStep>(step);
  replay_time_ += std::chrono::milliseconds(sleep.milliseconds);
  return serve_until(Clock::now() + std::chrono::milliseconds(sleep.milliseconds),
                     [] { return false; });
}

// Like generated scenes, a subscriber that does not keep up loses frames. A
// file is paced by its frames' positions (or --rate); a device by its own
// capture.
void Service::run_video(ModuleVideo& source, const std::optional<std::string>& frame_out) {
  std::optional<FrameOut> frames;
  if (frame_out) frames.emplace(source, *frame_out);
  if (!wait_for_subscribers()) return;
  start_drops();
  const bool by_position = !options_.rate_given && !source.live();
  const auto period = std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(1.0 / options_.rate));
  std::optional<Clock::time_point> start;  // when the video's time 0 is due
  auto next = Clock::now();
  bool ok = true;
  while (ok && !count_reached()) {
    const std::optional<VideoScene> scene = source.next();
    if (!scene) break;
    const Clock::duration position = clock_duration(scene->video_seconds);
    if (!start) start = Clock::now() - position;
    if (options_.max_rate) {
      ok = wait_for_room();
    } else if (source.live()) {
      ok = serve_until(Clock::now(), [] { return false; });
    } else {
      ok = serve_until(by_position ? *start + position : next, [] { return false; });
    }
    if (!ok) break;
    subscribers_.broadcast(scene_frames(scene->scene), kGeneratedQueueLimit);
    ++sent_;
    // Paced by the frames' own times (or --rate), by the subscribers under
    // --max-rate, by the capture from a device.
    const auto due = options_.max_rate || source.live() ? Clock::now()
                     : by_position                      ? *start + position
                                                        : next;
    ok = recorded([&](MessageRecord& r) { return r.scene(scene->scene, due); });
    if (!ok) break;
    if (frames) frames->sent(Clock::now());
    next += period;
    // After a stall the cadence starts afresh rather than sending the
    // missed frames in a burst.
    const auto now = Clock::now();
    if (now - next > std::chrono::seconds(1)) next = now;
    if (now - (*start + position) > std::chrono::seconds(1)) start = now - position;
  }
  if (frames) frames->finish();
  if (ok) serve_until(Clock::now() + kFinalDrain, [&] { return subscribers_.drained(); });
}

void Service::run_replay(replay_format::ReplayInput& input) {
  if (!wait_for_subscribers()) return;
  start_drops();
  replay_time_ = Clock::now();
  bool any_step = false;
  do {
    const std::uint64_t greeted_before = subscribers_.greeted_total();
    bool reached = false;
    replay_format::ReplayReader& reader = input.restart();
    while (std::optional<ReplayEntry> entry = reader.next()) {
      any_step = true;
      if (count_reached() || !send_step(entry->step, reached)) return;
    }
    if (input.outcome().failed()) return;
    // A pass that reached nobody (no subscriber, or a file without messages)
    // would run again at once, forever and at full speed.
    if (options_.loop && !reached &&
        !serve_until(Clock::now() + kIdlePassPause,
                     [&] { return subscribers_.greeted_total() != greeted_before; })) {
      return;
    }
  } while (options_.loop && any_step);
}

}  // namespace video_scene_sim

// video-scene-pacing: how evenly a service's scenes arrive. Subscribes to a
// channel, takes the arrival time of each message on the subscriber's
// callback, and prints one line of figures about the intervals between
// them, among them the share of scenes that arrive so soon after the one
// before (within --together-us) that a consumer keeping the latest, as the
// block does, takes the two together.
//
//   video-scene-pacing --channel N [--count M] [--warmup W] [--together-us U]
//
// Prints: arrivals M rate R/s interval_us median X p1 Y p99 Z max W
//         together K (P %) within U us
// Exit 0; 1 when the channel cannot be subscribed or ends before M
// messages; 2 for a bad command line.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

#include <CLI/CLI.hpp>

#include "video_scene_subscriber.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Arrivals {
  explicit Arrivals(std::size_t wanted) : times(wanted) {}
  std::vector<Clock::time_point> times;  // written by the callback thread alone
  std::size_t skip = 0;                  // the warm-up's messages
  std::size_t seen = 0;                  // callback thread only
  // Guards `done`; the waiting main thread is woken through `changed`.
  std::mutex mutex;
  std::condition_variable changed;
  bool done = false;
};

void finish(Arrivals& a) {
  {
    const std::lock_guard<std::mutex> lock(a.mutex);
    a.done = true;
  }
  a.changed.notify_all();
}

extern "C" void on_message(void*, void* user_data) {
  auto& a = *static_cast<Arrivals*>(user_data);
  const auto now = Clock::now();
  const std::size_t index = a.seen++;
  if (index < a.skip) return;
  if (index - a.skip < a.times.size()) a.times[index - a.skip] = now;
  if (index - a.skip + 1 == a.times.size()) finish(a);
}

extern "C" void on_disconnect(void* user_data) { finish(*static_cast<Arrivals*>(user_data)); }

struct SubscriberDeleter {
  void operator()(video_scene_subscriber_t* s) const { video_scene_subscriber_delete(s); }
};

double percentile(std::vector<double> sorted, double p) {
  if (sorted.empty()) return 0;
  const auto index = static_cast<std::size_t>(p * static_cast<double>(sorted.size() - 1) + 0.5);
  return sorted[index];
}

}  // namespace

int main(int argc, char** argv) {
  int channel = 0;
  std::size_t count = 10000;
  std::size_t warmup = 200;
  double together_us = 50;
  CLI::App app("video-scene-pacing");
  app.add_option("--channel", channel, "channel to subscribe to")->required()->check(CLI::Range(0, 255));
  app.add_option("--count", count, "arrivals measured (default 10000)")->check(CLI::Range(2, 100000000));
  app.add_option("--warmup", warmup, "arrivals left out first (default 200)");
  app.add_option("--together-us", together_us, "closer than this: taken together (default 50)")
      ->check(CLI::PositiveNumber);
  CLI11_PARSE(app, argc, argv);

  Arrivals arrivals(count);
  arrivals.skip = warmup;
  const std::unique_ptr<video_scene_subscriber_t, SubscriberDeleter> s(
      video_scene_subscriber_create(channel, VIDEO_SCENE_SUBSCRIBER_FORMAT_SCENE, &arrivals));
  if (!s || video_scene_subscriber_set_on_message_arrived_callback(s.get(), on_message) != 0 ||
      video_scene_subscriber_set_on_disconnect_callback(s.get(), on_disconnect) != 0) {
    std::fprintf(stderr, "video-scene-pacing: cannot set up a subscriber\n");
    return 1;
  }
  if (const int status = video_scene_subscriber_subscribe(s.get()); status != 0) {
    std::fprintf(stderr, "video-scene-pacing: cannot subscribe to channel %d (status %d)\n",
                 channel, status);
    return 1;
  }
  {
    std::unique_lock<std::mutex> lock(arrivals.mutex);
    arrivals.changed.wait(lock, [&] { return arrivals.done; });
  }
  video_scene_subscriber_unsubscribe(s.get());  // no callback runs after this
  const std::size_t got = std::min(arrivals.seen > warmup ? arrivals.seen - warmup : 0, count);
  if (got < count) {
    std::fprintf(stderr, "video-scene-pacing: the channel ended after %zu of %zu arrivals\n", got,
                 count);
    return 1;
  }
  std::vector<double> intervals;
  intervals.reserve(count - 1);
  std::size_t together = 0;
  for (std::size_t i = 1; i < count; ++i) {
    const double us =
        std::chrono::duration<double, std::micro>(arrivals.times[i] - arrivals.times[i - 1]).count();
    intervals.push_back(us);
    if (us < together_us) ++together;
  }
  const double span_s =
      std::chrono::duration<double>(arrivals.times[count - 1] - arrivals.times[0]).count();
  std::sort(intervals.begin(), intervals.end());
  std::printf(
      "arrivals %zu rate %.1f/s interval_us median %.1f p1 %.1f p99 %.1f max %.1f together %zu "
      "(%.2f %%) within %g us\n",
      count, static_cast<double>(count - 1) / span_s, percentile(intervals, 0.5),
      percentile(intervals, 0.01), percentile(intervals, 0.99), intervals.back(), together,
      100.0 * static_cast<double>(together) / static_cast<double>(count - 1), together_us);
  return 0;
}

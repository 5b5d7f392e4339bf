#include "recorder.h"

#include <cstdio>
#include <string>

#include "message_line/message_line.h"
#include "socket_path.h"
#include "subscription.h"
#include "video_scene_subscriber.h"

namespace video_scene_record {

namespace {

using Clock = EventWait::Clock;

// The wait between attempts while there is no service, as the plug-in's.
constexpr std::chrono::seconds kRetryInterval{1};

void note_subscribed(int channel) {
  std::fprintf(stderr, "video-scene-record: subscribed to channel %d\n", channel);
}

void note_no_service(int channel, const SubscribeResult& attempt) {
  // "No service" only where the library says so; otherwise what it said.
  const bool missing = attempt.status == VIDEO_SCENE_SUBSCRIBER_ENOPROVIDER;
  // The socket's path comes from the environment: one line whatever it holds.
  message_line::print_error(
      stderr, "video-scene-record",
      std::string(missing ? "no service on" : "cannot subscribe to") + " channel " +
          std::to_string(channel) + " at " + channel_socket_path(channel) + " (" +
          attempt.failed_call + " returned " + std::to_string(attempt.status) + ": " +
          subscriber_status_meaning(attempt.status) + "); trying again every second");
}

}  // namespace

RecorderEnd run_recorder(int channel, std::optional<Clock::duration> duration,
                         Recording& recording, EventWait& events) {
  // Counted from the first subscription in force: the attempts before it do
  // not eat the time.
  Clock::time_point deadline = Clock::time_point::max();
  Subscriber subscriber;
  Clock::time_point next_attempt = Clock::now();
  bool missing_noted = false;  // one note for each time without service
  RecorderEnd end = RecorderEnd::stopped;
  for (;;) {
    const Recording::State state = recording.state();
    if (state.failed) {
      end = RecorderEnd::write_failed;
      break;
    }
    if (state.complete) {
      end = RecorderEnd::complete;
      break;
    }
    if (Clock::now() >= deadline) {
      end = RecorderEnd::time_up;
      break;
    }
    if (events.stop_requested()) {
      end = RecorderEnd::stopped;
      break;
    }
    if (subscriber && state.lost) {
      // Released here, on this thread, once no callback of it can run.
      subscriber.reset();
      std::fprintf(stderr, "video-scene-record: channel %d lost; connecting again\n", channel);
      missing_noted = false;
      next_attempt = Clock::now();
    }
    if (!subscriber && Clock::now() >= next_attempt) {
      recording.rearm();
      SubscribeResult attempt = subscribe(channel, recording);
      if (attempt.subscriber) {
        subscriber = std::move(attempt.subscriber);
        note_subscribed(channel);
        if (duration && deadline == Clock::time_point::max()) {
          deadline = Clock::now() + *duration;
          // A write that waits for room ends then too.
          events.stop_all_at(deadline);
        }
        continue;  // a loss during the subscription is seen at once
      }
      if (!attempt.created) {
        std::fprintf(stderr, "video-scene-record: %s could not make a subscriber for channel %d\n",
                     attempt.failed_call.c_str(), channel);
        end = RecorderEnd::no_subscriber;
        break;
      }
      if (!missing_noted) note_no_service(channel, attempt);
      missing_noted = true;
      next_attempt = Clock::now() + kRetryInterval;
    }
    events.wait_until(subscriber ? deadline : std::min(deadline, next_attempt));
  }
  // Lines from callbacks still under way would come after the end, and one
  // that waits for room would keep the release below waiting.
  recording.close();
  events.stop_all();
  subscriber.reset();
  return end;
}

}  // namespace video_scene_record

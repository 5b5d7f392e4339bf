// What the subscription's callbacks write: each message as a replay line with
// the pause since the line before, a disconnect line when the service goes
// away, up to the message count asked for. The main thread reads the state
// and is woken when it changes; it never waits for a write, which may wait
// for room in a pipe until the stop.
#ifndef VIDEO_SCENE_RECORD_RECORDING_H
#define VIDEO_SCENE_RECORD_RECORDING_H

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "event_wait.h"
#include "replay_format/line_file.h"
#include "replay_format/paced_recording.h"
#include "subscription.h"

namespace video_scene_record {

class Recording final : public SubscriptionEvents {
 public:
  using Clock = replay_format::PacedRecording::Clock;
  // Where the arrival times come from: the clock, except in tests.
  using Now = Clock::time_point (*)();

  // `count`: the messages after which the recording is complete.
  Recording(replay_format::LineFile& file, std::optional<std::uint64_t> count, EventWait& wake,
            Now now = &Clock::now);

  void on_message(const scene_area_t& message) noexcept override;
  void on_disconnect() noexcept override;

  struct State {
    bool lost = false;      // the subscription went away since rearm()
    bool complete = false;  // the count was reached
    bool failed = false;    // a line could not be written
    std::uint64_t messages = 0;
    std::uint64_t unreadable = 0;  // of them, written as raw_hex
    std::uint64_t disconnects = 0;
  };
  State state() const;

  // For a new subscription, while no callback runs: not lost.
  void rearm();
  // No line is started from now on, whatever the library still calls (one
  // under way ends, at the latest at the stop).
  void close();

 private:
  // False when nothing more may be written; takes `mutex_`.
  bool writable() const;
  enum class Written { yes, stopped, failed };
  // With `write_mutex_` held: the line after its pause, for its arrival `at`.
  Written write(std::string& line, replay_format::PacedRecording::Clock::time_point at) noexcept;

  // One line at a time into the file, in the order the callbacks take it:
  // the library may call back on several threads. Held across the write,
  // which may wait; never taken by the main thread. Taken before `mutex_`.
  std::mutex write_mutex_;
  replay_format::LineFile& file_;
  replay_format::PacedRecording lines_;
  std::string line_;  // the line being written, kept for its storage

  // Guards the state the main thread reads; never held across a write.
  mutable std::mutex mutex_;
  State state_;
  bool closed_ = false;

  const std::optional<std::uint64_t> count_;
  EventWait& wake_;
  const Now now_;
};

}  // namespace video_scene_record

#endif  // VIDEO_SCENE_RECORD_RECORDING_H

// The service's run: waiting for subscribers, then generated or replayed
// messages, until the end or a stop signal.
#ifndef VIDEO_SCENE_SIM_SERVICE_H
#define VIDEO_SCENE_SIM_SERVICE_H

#include <poll.h>

#include <optional>
#include <random>
#include <vector>

#include "message_record.h"
#include "options.h"
#include "replay_format/reader.h"
#include "replay_format/replay_input.h"
#include "service_socket.h"
#include "program_support/stop_signals.h"
#include "stall_policy.h"
#include "subscriber_set.h"
#include "video_module.h"
#include "platform_common/unique_fd.h"

namespace video_scene_sim {

// The steps of a replay file, as the service sends them.
using replay_format::DisconnectStep;
using replay_format::RawStep;
using replay_format::ReplayEntry;
using replay_format::ReplayStep;
using replay_format::SceneStep;
using replay_format::SleepStep;

class Service {
 public:
  Service(const Options& options, ServiceSocket& socket, program_support::StopSignals& signals);

  // Both return when done or stopped by a signal; the connections close
  // with the Service.
  void run_generated();
  // Reads the file again from its first line at each pass, one step at a
  // time; a pass that cannot be read to its end (the file changed after its
  // check) ends the run, `input.outcome()` saying why.
  void run_replay(replay_format::ReplayInput& input);
  // Scenes of the video's frames; the frame of the last one sent goes to
  // `frame_out` when given.
  void run_video(ModuleVideo& source, const std::optional<std::string>& frame_out);

  // Every message the source produces also goes to `record` (--record).
  void record_to(MessageRecord& record) { record_ = &record; }
  // The run ended because the record could not be written.
  bool record_failed() const { return record_failed_; }

 private:
  // Serves connections until `deadline` or until `done` holds, looking at
  // them at least once also when neither needs a wait; false once a stop
  // signal came.
  template <typename Done>
  bool serve_until(video_scene_wire::Clock::time_point deadline, Done done);
  // One wait on the sockets, until `until` at most, and what they have;
  // false once the service must stop.
  bool serve_once(video_scene_wire::Clock::time_point until);
  // Makes the timer readable at `at`; false when it cannot be armed (the
  // wait then looks at the sockets without waiting).
  bool arm_timer(video_scene_wire::Clock::time_point at);
  bool serve_until_drained();
  bool wait_for_subscribers();
  // `reached` is set when a message was queued for some subscriber.
  bool send_step(const ReplayStep& step, bool& reached);
  void accept_subscribers(video_scene_wire::Clock::time_point now);
  bool count_reached() const;
  // A write to the record, if there is one; false (and stopped) when it failed.
  template <typename Write>
  bool recorded(Write write);
  // Until the next message may go out under --max-rate: some subscriber has
  // room for it, or none is there to take it. False once stopped.
  bool wait_for_room();
  // Closes one random subscriber's connection when its time has come.
  void start_drops();
  void drop_if_due(video_scene_wire::Clock::time_point now);

  // The deadline of each wait, to the nanosecond.
  platform_common::UniqueFd timer_;
  const Options& options_;
  ServiceSocket& socket_;
  program_support::StopSignals& signals_;
  SubscriberSet subscribers_;
  std::uint64_t sent_ = 0;
  bool stopped_ = false;
  std::vector<pollfd> poll_entries_;  // kept between waits for its storage
  std::mt19937_64 drop_random_;
  std::optional<video_scene_wire::Clock::time_point> next_drop_;
  MessageRecord* record_ = nullptr;
  bool record_failed_ = false;
  // A replay's own time, moved on by its pauses alone, so that its record
  // holds the very pauses of the file.
  video_scene_wire::Clock::time_point replay_time_;
  StallPolicy stall_policy_;
  // While the process is out of descriptors the listening socket is left
  // alone until then, instead of being found readable again at once.
  video_scene_wire::Clock::time_point accept_paused_until_{};
  bool accept_failing_ = false;  // its line was written; reset by an accept
  video_scene_wire::Clock::time_point accept_failure_logged_at_{};
};

}  // namespace video_scene_sim

#endif  // VIDEO_SCENE_SIM_SERVICE_H

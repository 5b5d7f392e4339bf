// The recorder's main loop: a subscription kept up as the plug-in keeps its
// own (again at once after a loss, then every second while there is no
// service) until the recording is complete, the time is up, a stop signal
// came or the file failed.
#ifndef VIDEO_SCENE_RECORD_RECORDER_H
#define VIDEO_SCENE_RECORD_RECORDER_H

#include <optional>

#include "event_wait.h"
#include "recording.h"

namespace video_scene_record {

enum class RecorderEnd {
  complete,    // the message count was reached
  time_up,     // the duration passed
  stopped,     // SIGINT or SIGTERM
  write_failed,
  no_subscriber,  // the library could not make a subscriber
};

// Returns with no subscription left and the recording closed.
RecorderEnd run_recorder(int channel, std::optional<EventWait::Clock::duration> duration,
                         Recording& recording, EventWait& events);

}  // namespace video_scene_record

#endif  // VIDEO_SCENE_RECORD_RECORDER_H

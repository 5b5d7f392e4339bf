// SIGINT and SIGTERM turned into a readable descriptor for the poll loop:
// the programs' shared stop (fd(), stop_requested()), which also ends a
// --record write that waits for room.
#ifndef VIDEO_SCENE_SIM_SIGNAL_WATCHER_H
#define VIDEO_SCENE_SIM_SIGNAL_WATCHER_H

#include "program_support/stop_signals.h"

namespace video_scene_sim {

using SignalWatcher = program_support::StopSignals;

}  // namespace video_scene_sim

#endif  // VIDEO_SCENE_SIM_SIGNAL_WATCHER_H

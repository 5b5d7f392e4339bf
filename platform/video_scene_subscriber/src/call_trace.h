// The call trace of VIDEO_SCENE_SUBSCRIBER_TRACE: one line per call.
#ifndef VIDEO_SCENE_SUBSCRIBER_CALL_TRACE_H
#define VIDEO_SCENE_SUBSCRIBER_CALL_TRACE_H

#include <time.h>

#include <string>

#include "subscriber_call.h"

namespace scene_subscriber {

// "12.004211 subscribe 3 2\n": monotonic seconds with microseconds, the
// call, the channel, the status.
std::string format_trace_line(const timespec& monotonic, Call call, int channel, int status);

// Appends a line to the trace file when the environment names one; opened once.
void trace_call(Call call, int channel, int status) noexcept;

}  // namespace scene_subscriber

#endif  // VIDEO_SCENE_SUBSCRIBER_CALL_TRACE_H

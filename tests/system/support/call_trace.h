// The subscriber library's call trace (VIDEO_SCENE_SUBSCRIBER_TRACE=PATH):
// one line per call, "SECONDS CALL CHANNEL STATUS", e.g.
// "12.004211 subscribe 3 2" (SECONDS from the monotonic clock; for `create`
// the status is 0 for a handle and -1 for null).
#ifndef VESK_SYSTEM_SUPPORT_CALL_TRACE_H
#define VESK_SYSTEM_SUPPORT_CALL_TRACE_H

#include <string>
#include <vector>

namespace vesk_system {

struct TracedCall {
  double seconds = 0;
  std::string call;
  int channel = 0;
  int status = 0;
};

// The calls in the file so far, in order; a missing file has none. Throws
// std::runtime_error on a line of another form.
std::vector<TracedCall> read_call_trace(const std::string& path);

// The calls named `call` (and, when channel >= 0, on that channel).
std::vector<TracedCall> calls_named(const std::vector<TracedCall>& trace, const std::string& call,
                                    int channel = -1);

}  // namespace vesk_system

#endif  // VESK_SYSTEM_SUPPORT_CALL_TRACE_H

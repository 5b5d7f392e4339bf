#include <mutex>

#include "log_settings.h"
#include "pelorin/host.h"

namespace Pelorin {
namespace detail {
namespace {

// Makes the sink and its context change together: a record never sees the
// new sink with the old context. Held only to copy the pair, never while a
// sink runs.
std::mutex sink_mutex;
SinkBinding sink_binding;

}  // namespace

SinkBinding current_log_sink() noexcept {
  try {
    std::lock_guard<std::mutex> lock(sink_mutex);
    return sink_binding;
  } catch (...) {
    return SinkBinding{};
  }
}

}  // namespace detail

void set_log_sink(LogSink sink, void* context) {
  std::lock_guard<std::mutex> lock(detail::sink_mutex);
  detail::sink_binding.sink = sink;
  detail::sink_binding.context = context;
}

}  // namespace Pelorin

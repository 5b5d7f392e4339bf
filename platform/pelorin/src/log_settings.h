// Where `logger` records go and how they look, as chosen by the host; read by
// every logging thread.
#ifndef PELORIN_LOG_SETTINGS_H
#define PELORIN_LOG_SETTINGS_H

#include "pelorin/host.h"

namespace Pelorin {
namespace detail {

struct SinkBinding {
  LogSink sink = nullptr;
  void* context = nullptr;
};

// A copy of the sink as set last; no sink when none was set. Never throws.
SinkBinding current_log_sink() noexcept;

// The host's choice, else PELORIN_LOG_FORMAT from the environment as it was
// at the first record, else text. Never throws.
LogFormat current_log_format() noexcept;

}  // namespace detail
}  // namespace Pelorin

#endif  // PELORIN_LOG_SETTINGS_H

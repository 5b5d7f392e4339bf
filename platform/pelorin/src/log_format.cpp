#include <atomic>
#include <cstdlib>
#include <cstring>

#include "log_settings.h"
#include "pelorin/host.h"

namespace Pelorin {
namespace detail {
namespace {

constexpr int kNoChoice = -1;

// The host's explicit choice of format, or kNoChoice; set from the host's
// thread while other threads may already be logging.
std::atomic<int> chosen_format{kNoChoice};

LogFormat format_from_environment() noexcept {
  const char* value = std::getenv("PELORIN_LOG_FORMAT");
  if (value != nullptr && std::strcmp(value, "json") == 0) {
    return LogFormat::json;
  }
  return LogFormat::text;
}

}  // namespace

LogFormat current_log_format() noexcept {
  const int chosen = chosen_format.load(std::memory_order_relaxed);
  if (chosen != kNoChoice) return static_cast<LogFormat>(chosen);
  // Read once: the environment may be changed later by other code, and
  // getenv is not safe against that.
  static const LogFormat from_environment = format_from_environment();
  return from_environment;
}

}  // namespace detail

void set_log_format(LogFormat format) {
  detail::chosen_format.store(static_cast<int>(format),
                              std::memory_order_relaxed);
}

LogFormat log_format() { return detail::current_log_format(); }

}  // namespace Pelorin

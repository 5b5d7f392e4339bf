#include "stress_settings.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#ifndef VESK_STRESS_BUILD_KIND
#define VESK_STRESS_BUILD_KIND "native"
#endif
#ifndef VESK_STRESS_SLOWDOWN
#define VESK_STRESS_SLOWDOWN 1
#endif

namespace vesk_stress {

double number_from_environment(const char* name, double fallback) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return fallback;
  errno = 0;
  char* end = nullptr;
  const double value = std::strtod(text, &end);
  if (errno != 0 || *end != '\0' || !std::isfinite(value) || value <= 0.0) return fallback;
  return value;
}

std::chrono::milliseconds reconnect_limit() {
  const double goal_seconds = std::chrono::duration<double>(kReconnectGoal).count();
  const double seconds =
      number_from_environment("VESK_RECONNECT_LIMIT_SECONDS", goal_seconds * VESK_STRESS_SLOWDOWN);
  return std::chrono::milliseconds(static_cast<long long>(seconds * 1000.0));
}

std::string build_kind() { return VESK_STRESS_BUILD_KIND; }

}  // namespace vesk_stress

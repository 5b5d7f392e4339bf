/*
 * Reads positive numbers from the environment, with a caller's fallback, and names the build from
 * a compile-time macro.
 */
#include "stress_settings.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#ifndef VESK_STRESS_BUILD_KIND
#define VESK_STRESS_BUILD_KIND "native"
#endif

namespace vesk_stress {

double number_from_environment(const char* name, double fallback) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return fallback;
  errno = 0;
  char* end = nullptr;
  const double value = std::strtod(text, &end);
  // The whole text must parse: "5s", "0", "-1", "inf" and "nan" all give the fallback.
  if (errno != 0 || *end != '\0' || !std::isfinite(value) || value <= 0.0) return fallback;
  return value;
}

std::string build_kind() { return VESK_STRESS_BUILD_KIND; }

}  // namespace vesk_stress

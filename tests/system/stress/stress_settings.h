// How long the runs last, from the environment, and what the build is.
#ifndef VESK_STRESS_STRESS_SETTINGS_H
#define VESK_STRESS_STRESS_SETTINGS_H

#include <string>

namespace vesk_stress {

// The number in environment variable `name`, or `fallback` when it is unset
// or not a number above 0.
double number_from_environment(const char* name, double fallback);

// What the build is, for the reports.
std::string build_kind();

}  // namespace vesk_stress

#endif  // VESK_STRESS_STRESS_SETTINGS_H

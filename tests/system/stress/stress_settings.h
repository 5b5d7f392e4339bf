// How long the runs last and how long a reconnection may take, from the
// environment and the build.
#ifndef VESK_STRESS_STRESS_SETTINGS_H
#define VESK_STRESS_STRESS_SETTINGS_H

#include <chrono>
#include <string>

namespace vesk_stress {

// The number in environment variable `name`, or `fallback` when it is unset
// or not a number above 0.
double number_from_environment(const char* name, double fallback);

// A block reconnects within two seconds of the service's return; under the
// sanitizers and the emulator everything runs several times slower, so the
// limit grows with the build (VESK_RECONNECT_LIMIT_SECONDS overrides it).
constexpr std::chrono::milliseconds kReconnectGoal{2000};
std::chrono::milliseconds reconnect_limit();
// What the build is, for the reports.
std::string build_kind();

}  // namespace vesk_stress

#endif  // VESK_STRESS_STRESS_SETTINGS_H

#include "reconnection.h"

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "video_scene_wire/channel_socket.h"

namespace vesk_stress {

namespace {

using vesk_system::TracedCall;

// The shortest pause between a failed attempt and the next: the block waits
// a second, and the trace's times are taken after each call returns.
constexpr double kShortestRetrySeconds = 0.9;
// A retry gone wrong repeats itself thousands of times; the first few say it.
constexpr std::size_t kSpacingFaultsShown = 5;

std::vector<TracedCall> calls_on(const std::vector<TracedCall>& trace, int channel) {
  std::vector<TracedCall> calls;
  for (const TracedCall& call : trace) {
    if (call.channel == channel) calls.push_back(call);
  }
  // Threads append their lines in the order they write them, which may
  // differ a little from the order of the times they took.
  std::stable_sort(calls.begin(), calls.end(),
                   [](const TracedCall& a, const TracedCall& b) { return a.seconds < b.seconds; });
  return calls;
}

// The last call of an attempt: its subscribe, or the step that failed. A
// null handle from create ends the block's trying, not an attempt under way.
bool ends_attempt(const TracedCall& call) {
  if (call.call == "subscribe") return true;
  return call.status != 0 && call.call.rfind("set_", 0) == 0;
}

std::string describe(const TracedCall& call) {
  std::ostringstream text;
  text << call.call << " returned " << call.status << " at " << call.seconds << " s";
  return text.str();
}

}  // namespace

double trace_seconds(Clock::time_point at) {
  return std::chrono::duration<double>(at.time_since_epoch()).count();
}

std::vector<std::string> reconnection_faults(const std::vector<TracedCall>& trace,
                                             const ServedSpan& span) {
  const double from = trace_seconds(span.serving_seen);
  const double to = trace_seconds(span.until);
  long under_way = 0;
  std::vector<TracedCall> failed;
  for (const TracedCall& call : calls_on(trace, span.channel)) {
    if (call.seconds > to) break;
    if (call.seconds <= from) {
      if (call.call == "create" && call.status == 0) ++under_way;
      if (ends_attempt(call)) --under_way;
    } else if (ends_attempt(call) && call.status != 0) {
      failed.push_back(call);
    }
  }
  std::vector<std::string> faults;
  std::ostringstream head;
  head << "channel " << span.channel << ", served again by " << from << " s: ";
  if (under_way < 0 || under_way > static_cast<long>(span.blocks)) {
    faults.push_back(head.str() + std::to_string(under_way) + " attempts under way for " +
                     std::to_string(span.blocks) + " blocks; the trace is not what was expected");
    return faults;
  }
  if (failed.size() > static_cast<std::size_t>(under_way)) {
    std::string fault = head.str() + std::to_string(failed.size()) + " attempts failed after it, " +
                        "of which only " + std::to_string(under_way) +
                        " had begun before it served:";
    for (const TracedCall& call : failed) fault += " " + describe(call) + ";";
    faults.push_back(fault);
  }
  return faults;
}

std::vector<std::string> retry_spacing_faults(const std::vector<TracedCall>& trace, int channel) {
  std::vector<std::string> faults;
  std::size_t too_soon = 0;
  std::optional<double> attempt_began;  // of the attempt under way or last made
  bool attempt_failed = false;
  for (const TracedCall& call : calls_on(trace, channel)) {
    if (call.call == "create") {
      if (attempt_began && attempt_failed &&
          call.seconds - *attempt_began < kShortestRetrySeconds) {
        if (++too_soon <= kSpacingFaultsShown) {
          std::ostringstream fault;
          fault << "channel " << channel << ": an attempt at " << call.seconds << " s only "
                << call.seconds - *attempt_began << " s after the failed one begun at "
                << *attempt_began << " s";
          faults.push_back(fault.str());
        }
      }
      attempt_began = call.seconds;
      attempt_failed = false;
    } else if (ends_attempt(call)) {
      attempt_failed = call.status != 0;
    }
  }
  if (too_soon > kSpacingFaultsShown) {
    faults.push_back("channel " + std::to_string(channel) + ": and " +
                     std::to_string(too_soon - kSpacingFaultsShown) + " more attempts too soon");
  }
  return faults;
}

CrashingService::CrashingService(const vesk_system::TempDir& dir, int channel,
                                 std::vector<std::string> options)
    : dir_(dir),
      channel_(channel),
      options_(std::move(options)),
      service_(std::make_unique<vesk_system::SceneService>(dir_, channel_, options_)),
      first_serving_seen_(Clock::now()) {}

Restart CrashingService::crash_and_restart() {
  Restart restart;
  restart.killed = Clock::now();
  // A crash: the socket stays behind for the next service to take over.
  service_->process().signal(SIGKILL);
  const auto status = service_->process().wait_exit();
  if (status != -SIGKILL) {
    throw std::runtime_error("the service did not end of SIGKILL: status " +
                             (status ? std::to_string(*status) : std::string("none")));
  }
  service_.reset();
  struct stat left {};
  const std::string socket = video_scene_wire::channel_socket_path(dir_.path(), channel_);
  if (::lstat(socket.c_str(), &left) != 0) {
    throw std::runtime_error("the killed service left no socket to take over at " + socket);
  }
  restart.started_epoch_us = epoch_microseconds();
  restart.started = Clock::now();
  service_ = std::make_unique<vesk_system::SceneService>(dir_, channel_, options_);
  restart.serving_seen = Clock::now();
  return restart;
}

}  // namespace vesk_stress

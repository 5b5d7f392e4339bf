#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "pelorin/host.h"

namespace Pelorin {

struct TriggerSignal::State {
  // Guards `notified` between the notifying threads and the one waiter.
  std::mutex mutex;
  std::condition_variable changed;
  // Kept until a wait consumes it, so a notification with nobody waiting is
  // not lost.
  bool notified = false;
};

TriggerSignal::TriggerSignal() : state_(std::make_unique<State>()) {}

TriggerSignal::~TriggerSignal() = default;

void TriggerSignal::notify() {
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->notified = true;
  }
  state_->changed.notify_all();
}

bool TriggerSignal::wait_for(int timeout_ms) {
  std::unique_lock<std::mutex> lock(state_->mutex);
  const auto is_notified = [this] { return state_->notified; };
  if (timeout_ms < 0) {
    state_->changed.wait(lock, is_notified);
  } else if (!state_->changed.wait_for(
                 lock, std::chrono::milliseconds(timeout_ms), is_notified)) {
    return false;
  }
  state_->notified = false;
  return true;
}

}  // namespace Pelorin

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "pelorin/host.h"

namespace Pelorin {

struct TriggerSignal::State {
  // Guards `notified`, `next` and `waiters` between the notifying threads,
  // the one waiter and the host that forwards.
  std::mutex mutex;
  std::condition_variable changed;
  // Kept until a wait consumes it, so a notification with nobody waiting is
  // not lost.
  bool notified = false;
  TriggerSignal* next = nullptr;
  // Threads inside wait_for; while one is counted and the mutex is free, it
  // sleeps on `changed`.
  int waiters = 0;
};

TriggerSignal::TriggerSignal() : state_(std::make_unique<State>()) {}

TriggerSignal::~TriggerSignal() = default;

void TriggerSignal::notify() {
  TriggerSignal* next = nullptr;
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->notified = true;
    next = state_->next;
  }
  state_->changed.notify_all();
  if (next != nullptr) next->notify();
}

void TriggerSignal::forward_to(TriggerSignal* next) {
  bool kept = false;
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->next = next;
    kept = state_->notified;
  }
  if (kept && next != nullptr) next->notify();
}

bool TriggerSignal::wait_for(int timeout_ms) {
  std::unique_lock<std::mutex> lock(state_->mutex);
  const auto is_notified = [this] { return state_->notified; };
  ++state_->waiters;
  bool notified = true;
  if (timeout_ms < 0) {
    state_->changed.wait(lock, is_notified);
  } else {
    notified = state_->changed.wait_for(lock, std::chrono::milliseconds(timeout_ms), is_notified);
  }
  --state_->waiters;
  if (!notified) return false;
  state_->notified = false;
  return true;
}

bool TriggerSignal::waiting() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->waiters > 0;
}

}  // namespace Pelorin

/*
 * One thread waits for either the stop or the destructor's notification, and only the stop is
 * passed on to the aimed trigger.
 */
#include "stop_relay.h"

#include <poll.h>
#include <pthread.h>

#include "program_support/stop_signals.h"
#include "program_support/stoppable_io.h"

namespace pelorin_run {

StopRelay::StopRelay() {
  program_support::block_stop_signals();
  thread_ = std::thread([this] { watch(); });
  // Named, so that one can see in /proc whether it still waits.
  ::pthread_setname_np(thread_.native_handle(), "stop-relay");
}

StopRelay::~StopRelay() {
  // Must come before the join: without it, the thread would still wait when no stop has come.
  finish_.notify();
  thread_.join();
}

void StopRelay::aim(Pelorin::TriggerSignal* wake) {
  std::lock_guard<std::mutex> lock(wake_mutex_);
  wake_ = wake;
}

void StopRelay::watch() {
  if (program_support::wait_for(finish_.fd(), POLLIN) != program_support::Waited::stopped) return;
  std::lock_guard<std::mutex> lock(wake_mutex_);
  if (wake_ != nullptr) wake_->notify();
}

}  // namespace pelorin_run

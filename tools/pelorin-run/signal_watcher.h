// SIGINT and SIGTERM as a stop request: blocked in every thread, taken by one
// watching thread with sigtimedwait.
#ifndef PELORIN_RUN_SIGNAL_WATCHER_H
#define PELORIN_RUN_SIGNAL_WATCHER_H

#include <atomic>
#include <thread>

#include "pelorin/host.h"

namespace pelorin_run {

// Blocks SIGINT and SIGTERM in the calling thread. Called first in main,
// before any thread starts, so every later thread (the plug-in's included)
// inherits the mask and only the watcher ever takes these signals.
void block_stop_signals();

class SignalWatcher {
 public:
  // On a stop signal: sets `stop_requested`, then notifies `wake`.
  SignalWatcher(std::atomic<bool>& stop_requested, Pelorin::TriggerSignal& wake);
  ~SignalWatcher();
  SignalWatcher(const SignalWatcher&) = delete;
  SignalWatcher& operator=(const SignalWatcher&) = delete;

 private:
  void watch();

  std::atomic<bool>& stop_requested_;
  Pelorin::TriggerSignal& wake_;
  // Tells the watching thread to end; set by the destructor.
  std::atomic<bool> finishing_{false};
  std::thread thread_;
};

}  // namespace pelorin_run

#endif  // PELORIN_RUN_SIGNAL_WATCHER_H

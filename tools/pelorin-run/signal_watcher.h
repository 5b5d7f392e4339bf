// SIGINT and SIGTERM as a stop request: blocked in every thread, taken by one
// watching thread (or by a write of program_support that waits) and told to
// the framework loop.
#ifndef PELORIN_RUN_SIGNAL_WATCHER_H
#define PELORIN_RUN_SIGNAL_WATCHER_H

#include <atomic>
#include <thread>

#include "pelorin/host.h"
#include "platform_common/unique_fd.h"
#include "program_support/stop_signals.h"

namespace pelorin_run {

// Blocks SIGINT and SIGTERM in the calling thread. Called first in main,
// before any thread starts, so every later thread (the plug-in's included)
// inherits the mask and only the waits of program_support take them.
inline void block_stop_signals() { program_support::block_stop_signals(); }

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
  program_support::StopSignals signals_;
  // Readable when the destructor tells the watching thread to end.
  platform_common::UniqueFd finish_read_;
  platform_common::UniqueFd finish_write_;
  std::thread thread_;
};

}  // namespace pelorin_run

#endif  // PELORIN_RUN_SIGNAL_WATCHER_H

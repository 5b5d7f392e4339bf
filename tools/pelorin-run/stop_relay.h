// The stop as pelorin-run's framework loop hears of it. The stop signals are
// blocked in every thread from before the first library loads (so that
// they never interrupt a call of a block's library), and taken by the
// relay's own thread, which waits with them let in; a stop that comes while
// a block's library has the main thread (its factory, say) takes effect when
// that call returns. The relay notifies the framework's trigger signal, so
// that the loop's wait ends too.
#ifndef PELORIN_RUN_STOP_RELAY_H
#define PELORIN_RUN_STOP_RELAY_H

#include <mutex>
#include <thread>

#include "pelorin/host.h"
#include "program_support/wakeup.h"

namespace pelorin_run {

class StopRelay {
 public:
  // Blocks the stop signals in the calling thread (every later thread
  // inherits that) and starts the thread that takes them, "stop-relay",
  // which ends once it has seen the stop. Throws std::system_error.
  StopRelay();
  ~StopRelay();
  StopRelay(const StopRelay&) = delete;
  StopRelay& operator=(const StopRelay&) = delete;

  // While it lives, the stop notifies `wake`; it goes before `wake` does. A
  // stop that came before is seen by program_support::stop_requested(),
  // which the loop asks first.
  class Target {
   public:
    Target(StopRelay& relay, Pelorin::TriggerSignal& wake) : relay_(relay) { relay_.aim(&wake); }
    ~Target() { relay_.aim(nullptr); }
    Target(const Target&) = delete;
    Target& operator=(const Target&) = delete;

   private:
    StopRelay& relay_;
  };

 private:
  void aim(Pelorin::TriggerSignal* wake);
  void watch();

  // Readable when the destructor tells the thread to end.
  program_support::Wakeup finish_;
  // Guards `wake_` between the relay's thread and the one that aims it, so
  // that the trigger is never notified after its owner took it away.
  std::mutex wake_mutex_;
  Pelorin::TriggerSignal* wake_ = nullptr;
  std::thread thread_;
};

}  // namespace pelorin_run

#endif  // PELORIN_RUN_STOP_RELAY_H

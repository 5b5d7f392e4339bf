// SIGINT, SIGTERM and SIGHUP as the program's one stop request. The handler sets a
// flag and makes a descriptor readable, and that descriptor stays readable
// from then on: every wait of every thread that polls it ends, however many
// there are and whenever they start. A program may also ask for the stop
// itself (request), or for a stop at a time (stop_at).
//
// A program whose libraries start threads blocks the stop signals first
// thing in main (block_stop_signals), so that they never interrupt a call of
// those libraries; the waits of stoppable_io.h let them in while they wait,
// so one of the threads waiting takes each signal.
#ifndef PROGRAM_SUPPORT_STOP_SIGNALS_H
#define PROGRAM_SUPPORT_STOP_SIGNALS_H

#include <signal.h>

#include <chrono>

namespace program_support {

using Clock = std::chrono::steady_clock;

// Blocks the stop signals in the calling thread; called before any thread
// starts, every later thread inherits the mask. Throws std::system_error.
void block_stop_signals();

// SIGINT, SIGTERM and SIGHUP.
sigset_t stop_signal_set();

class StopSignals {
 public:
  // Installs the handler of the stop signals, with a stop not yet
  // requested; ignores SIGPIPE and SIGXFSZ, so that a reader that went away
  // or the file-size limit shows as a failed write (EPIPE, EFBIG). The first
  // one in a process opens standard input, output and error on /dev/null
  // where they are closed, before it makes descriptors of its own. The first
  // thing in main: a stop is honoured from then on. One at a time in a
  // process: a second one throws std::logic_error; std::system_error when
  // the descriptors cannot be made.
  StopSignals();
  // No stop is asked for any more (stop_requested() is false, the waits no
  // longer let the signals in). The handler stays: a stop signal that comes
  // later, while main returns or exit runs, changes nothing, where the
  // default would end the process with the signal's status. It must outlive
  // every wait that counts on it.
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // Readable once the stop is requested, and from then on; for a poll set.
  int fd() const;
  bool stop_requested() const;
  // From any thread, as a signal would: for an end the program chose while
  // another thread may wait.
  void request() noexcept;
  // The stop comes by itself at `when` (once more replaces the time).
  void stop_at(Clock::time_point when);
  // While on, a stop ends the process at once with status 0 (a stop already
  // requested too): for a start that has made nothing yet that must be
  // undone or finished, and whose calls may block where no wait of
  // stoppable_io.h sees the stop (opening a FIFO, say).
  void end_process_at_stop(bool on) noexcept;
};

// The same for code that has no StopSignals at hand: false, and -1, while
// none is installed.
bool stop_requested() noexcept;
int stop_fd() noexcept;

}  // namespace program_support

#endif  // PROGRAM_SUPPORT_STOP_SIGNALS_H

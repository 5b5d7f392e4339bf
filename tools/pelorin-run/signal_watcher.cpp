#include "signal_watcher.h"

#include <pthread.h>
#include <signal.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <string>

namespace pelorin_run {
namespace {

sigset_t stop_signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

}  // namespace

void block_stop_signals() {
  const sigset_t set = stop_signals();
  const int status = pthread_sigmask(SIG_BLOCK, &set, nullptr);
  if (status != 0) {
    throw std::runtime_error(std::string("cannot block SIGINT and SIGTERM: ") +
                             std::strerror(status));
  }
}

SignalWatcher::SignalWatcher(std::atomic<bool>& stop_requested,
                             Pelorin::TriggerSignal& wake)
    : stop_requested_(stop_requested), wake_(wake) {
  thread_ = std::thread([this] { watch(); });
}

SignalWatcher::~SignalWatcher() {
  finishing_.store(true);
  thread_.join();
}

void SignalWatcher::watch() {
  const sigset_t set = stop_signals();
  // A short timeout lets the destructor end the thread without sending it a
  // signal of its own.
  const timespec timeout{0, 100 * 1000 * 1000};
  while (!finishing_.load()) {
    const int taken = sigtimedwait(&set, nullptr, &timeout);
    if (taken == SIGINT || taken == SIGTERM) {
      stop_requested_.store(true);
      wake_.notify();
    }
  }
}

}  // namespace pelorin_run

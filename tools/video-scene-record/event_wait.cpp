#include "event_wait.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace video_scene_record {

namespace {

volatile sig_atomic_t g_stop_requested = 0;

extern "C" void on_stop_signal(int) { g_stop_requested = 1; }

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
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

EventWait::EventWait() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
    throw std::system_error(errno, std::generic_category(), "pipe2");
  }
  read_fd_ = fds[0];
  write_fd_ = fds[1];
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
}

EventWait::~EventWait() {
  ::close(read_fd_);
  ::close(write_fd_);
}

void EventWait::notify() noexcept {
  const char byte = 'w';
  // A full pipe already holds a wake-up; nothing is lost.
  const ssize_t ignored = ::write(write_fd_, &byte, 1);
  (void)ignored;
}

void EventWait::wait_until(Clock::time_point until) {
  if (g_stop_requested) return;
  // Whole milliseconds, rounded up so that the wait never ends early.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
  const auto capped = std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, 24 * 3600 * 1000);
  timespec timeout{};
  timeout.tv_sec = static_cast<time_t>(capped / 1000);
  timeout.tv_nsec = static_cast<long>(capped % 1000) * 1000000L;
  // The stop signals come in only here.
  sigset_t during;
  pthread_sigmask(SIG_SETMASK, nullptr, &during);
  sigdelset(&during, SIGINT);
  sigdelset(&during, SIGTERM);
  pollfd entry{read_fd_, POLLIN, 0};
  if (::ppoll(&entry, 1, &timeout, &during) > 0) {
    char drained[64];
    while (::read(read_fd_, drained, sizeof drained) > 0) {
    }
  }
}

bool EventWait::stop_requested() const { return g_stop_requested != 0; }

}  // namespace video_scene_record

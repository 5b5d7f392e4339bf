#include "signal_watcher.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace video_scene_sim {

namespace {

// The handler's only way out; written once before the handlers go in.
int g_signal_write_fd = -1;

extern "C" void on_stop_signal(int) {
  const int saved = errno;
  const char byte = 's';
  // A full pipe already holds a wake-up; nothing is lost.
  const ssize_t ignored = ::write(g_signal_write_fd, &byte, 1);
  (void)ignored;
  errno = saved;
}

}  // namespace

SignalWatcher::SignalWatcher() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("pipe2 failed");
  read_end_.reset(fds[0]);
  write_end_.reset(fds[1]);
  g_signal_write_fd = write_end_.get();
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocking call returns with EINTR
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
}

SignalWatcher::~SignalWatcher() {
  ::signal(SIGINT, SIG_DFL);
  ::signal(SIGTERM, SIG_DFL);
  g_signal_write_fd = -1;
}

bool SignalWatcher::stop_requested() const {
  pollfd entry{read_end_.get(), POLLIN, 0};
  return ::poll(&entry, 1, 0) > 0;
}

}  // namespace video_scene_sim

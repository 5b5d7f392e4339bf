#include "program_support/stop_signals.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <array>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <system_error>

#include "program_support/wakeup.h"

namespace program_support {

namespace {

// The handler sets it, so it must not take a lock. Soft-float 32-bit ARM
// (ARMv5) has no byte-wide exclusive loads and stores: there the compiler
// promises only "sometimes" (1), and the operations go through the kernel's
// compare-and-swap helper, which takes no lock either. "Never" (0) fails.
static_assert(ATOMIC_BOOL_LOCK_FREE != 0, "the handler sets it");

// The descriptors live as long as the process, so that a handler still
// running on another thread never writes to one that is closed (or reused).
// The stop descriptor is an epoll set of the latch and a timer: readable
// when either is, and both stay readable once they are.
struct Descriptors {
  const Wakeup* latch = nullptr;
  int timer = -1;
  int stop = -1;
};

// Guards the making of the descriptors and which StopSignals is installed.
std::mutex g_install_mutex;
Descriptors g_fds;
// Set by the handler or request(); read by stop_requested(). Its own
// purpose: the answer without a system call.
std::atomic<bool> g_requested{false};
// Whether a StopSignals is installed; the waits let the signals in only then.
std::atomic<bool> g_installed{false};
// The time of stop_at as the clock's count, for stop_requested() without a
// system call.
std::atomic<Clock::rep> g_stop_at{std::numeric_limits<Clock::rep>::max()};
// While set, a stop ends the process at once (end_process_at_stop).
std::atomic<bool> g_end_at_stop{false};

constexpr std::array<int, 3> kStopSignals = {SIGINT, SIGTERM, SIGHUP};

extern "C" void on_stop_signal(int) {
  if (g_end_at_stop.load()) ::_exit(0);
  g_requested.store(true);
  g_fds.latch->notify();
}

[[noreturn]] void fail(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

// Descriptors 0, 1 and 2 that are closed are opened on /dev/null, before
// the program makes any of its own: else the next ones made would take their
// numbers, and a note written to standard error would reach one of them.
void open_closed_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lowest free number, which is `fd`: the ones below it are open.
    if (::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY) < 0) {
      fail("cannot open /dev/null for a closed standard descriptor");
    }
  }
}

void make_descriptors() {
  // Made once and never freed: a handler may run on another thread at any time.
  const Wakeup* latch = new Wakeup();
  const int timer = ::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
  if (timer < 0) fail("timerfd_create");
  const int stop = ::epoll_create1(EPOLL_CLOEXEC);
  if (stop < 0) fail("epoll_create1");
  for (const int member : {latch->fd(), timer}) {
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = member;
    if (::epoll_ctl(stop, EPOLL_CTL_ADD, member, &event) != 0) fail("epoll_ctl");
  }
  g_fds = Descriptors{latch, timer, stop};
}

void disarm_timer() {
  const itimerspec none{};
  ::timerfd_settime(g_fds.timer, 0, &none, nullptr);
  g_stop_at.store(std::numeric_limits<Clock::rep>::max());
}

}  // namespace

sigset_t stop_signal_set() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal_number : kStopSignals) sigaddset(&set, signal_number);
  return set;
}

void block_stop_signals() {
  const sigset_t set = stop_signal_set();
  const int status = ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
  if (status != 0) {
    throw std::system_error(status, std::generic_category(), "cannot block the stop signals");
  }
}

StopSignals::StopSignals() {
  std::lock_guard<std::mutex> lock(g_install_mutex);
  if (g_installed.load()) throw std::logic_error("a StopSignals is installed already");
  if (g_fds.stop < 0) {
    open_closed_standard_descriptors();
    make_descriptors();
  }
  // A stop of an earlier StopSignals is not this one's.
  g_fds.latch->clear();
  disarm_timer();
  g_requested.store(false);
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocking call returns with EINTR
  for (const int signal_number : kStopSignals) ::sigaction(signal_number, &action, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
  // A write past the file-size limit fails with EFBIG, as one on a full
  // disk fails with ENOSPC, instead of ending the process mid-line.
  ::signal(SIGXFSZ, SIG_IGN);
  g_installed.store(true);
}

StopSignals::~StopSignals() {
  std::lock_guard<std::mutex> lock(g_install_mutex);
  g_end_at_stop.store(false);
  g_installed.store(false);
}

int StopSignals::fd() const { return g_fds.stop; }

bool StopSignals::stop_requested() const { return program_support::stop_requested(); }

void StopSignals::request() noexcept {
  g_requested.store(true);
  g_fds.latch->notify();
}

void StopSignals::end_process_at_stop(bool on) noexcept {
  g_end_at_stop.store(on);
  // A stop that came before it was set ends the process as well.
  if (on && g_requested.load()) ::_exit(0);
}

void StopSignals::stop_at(Clock::time_point when) {
  // The steady clock is CLOCK_MONOTONIC, the timer's clock.
  const auto since_epoch = std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::max(when, Clock::time_point(std::chrono::nanoseconds(1))).time_since_epoch());
  itimerspec at{};
  at.it_value.tv_sec = static_cast<time_t>(since_epoch.count() / 1000000000);
  at.it_value.tv_nsec = static_cast<long>(since_epoch.count() % 1000000000);
  if (::timerfd_settime(g_fds.timer, TFD_TIMER_ABSTIME, &at, nullptr) != 0) {
    fail("timerfd_settime");
  }
  g_stop_at.store(when.time_since_epoch().count());
}

bool stop_requested() noexcept {
  if (!g_installed.load()) return false;
  return g_requested.load() || Clock::now().time_since_epoch().count() >= g_stop_at.load();
}

int stop_fd() noexcept { return g_installed.load() ? g_fds.stop : -1; }

}  // namespace program_support

#include "fifo_pump.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "video_types.h"

namespace video_scene_sim {

namespace {

platform_common::UniqueFd open_fifo(const std::string& path) {
  // Without O_NONBLOCK the open itself would wait for a writer, deaf to
  // the stop; the copy waits in poll() instead.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw VideoError("cannot open video " + path + ": " + std::strerror(errno));
  return platform_common::UniqueFd(fd);
}

program_support::Wakeup make_wakeup(const std::string& path) {
  try {
    return program_support::Wakeup();
  } catch (const std::system_error& e) {
    throw VideoError("cannot open video " + path + ": " + e.what());
  }
}

}  // namespace

FifoPump::FifoPump(const std::string& path, int stop_fd)
    : fifo_(open_fifo(path)), quit_(make_wakeup(path)), stop_fd_(stop_fd) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) {
    throw VideoError("cannot open video " + path + ": " + std::strerror(errno));
  }
  read_end_.reset(ends[0]);
  write_end_.reset(ends[1]);
  // The copy waits for room in poll(), where the stop reaches it.
  ::fcntl(write_end_.get(), F_SETFL, O_NONBLOCK);
  thread_ = std::thread([this] { copy(); });
}

FifoPump::~FifoPump() {
  quit_.notify();
  thread_.join();
}

bool FifoPump::wait_for(int fd, short events) const {
  for (;;) {
    pollfd entries[3] = {{fd, events, 0}, {quit_.fd(), POLLIN, 0}, {stop_fd_, POLLIN, 0}};
    const nfds_t count = stop_fd_ >= 0 ? 3 : 2;
    const int n = ::poll(entries, count, -1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || entries[1].revents != 0 || (count == 3 && entries[2].revents != 0)) return false;
    if (entries[0].revents != 0) return true;
  }
}

void FifoPump::copy() {
  char buffer[65536];
  for (;;) {
    // A FIFO that no writer has opened yet is not readable: this waits for
    // one as the decoder's own open would have.
    if (!wait_for(fifo_.get(), POLLIN)) break;
    const ssize_t n = ::read(fifo_.get(), buffer, sizeof buffer);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (n <= 0) break;  // the writer closed it, or a read error: the end
    std::size_t done = 0;
    while (done < static_cast<std::size_t>(n)) {
      const ssize_t w = ::write(write_end_.get(), buffer + done, static_cast<std::size_t>(n) - done);
      if (w > 0) {
        done += static_cast<std::size_t>(w);
      } else if (w < 0 && errno != EAGAIN && errno != EINTR) {
        break;  // the decoder is gone
      } else if (!wait_for(write_end_.get(), POLLOUT)) {
        break;
      }
    }
    if (done < static_cast<std::size_t>(n)) break;
  }
  write_end_.reset();  // the decoder reads the end of the video
}

}  // namespace video_scene_sim

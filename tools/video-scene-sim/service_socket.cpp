#include "service_socket.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "video_scene_wire/channel_socket.h"
#include "video_scene_wire/runtime_dir.h"

namespace video_scene_sim {

namespace wire = video_scene_wire;

namespace {

// Held while one service checks, takes over and binds a socket, so that two
// starting at once cannot both find the same stale socket and remove each
// other's. The lock goes with the process, also when it is killed.
class DirLock {
 public:
  explicit DirLock(int dir_fd) : fd_(dir_fd) {
    while (::flock(fd_, LOCK_EX) != 0) {
      if (errno != EINTR) throw StartError(std::string("cannot lock the runtime directory: ") +
                                           std::strerror(errno));
    }
  }
  ~DirLock() { ::flock(fd_, LOCK_UN); }
  DirLock(const DirLock&) = delete;
  DirLock& operator=(const DirLock&) = delete;

 private:
  int fd_;
};

enum class Probe { kLive, kStale };

// Something that takes a connection is a live service; a socket whose
// listener is gone refuses it.
Probe probe(const sockaddr_un& address, socklen_t length) {
  platform_common::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd.valid()) throw StartError(std::string("socket: ") + std::strerror(errno));
  for (;;) {
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), length) == 0) {
      return Probe::kLive;
    }
    if (errno == EINTR) continue;
    // A full backlog also means that someone listens.
    if (errno == EAGAIN || errno == EINPROGRESS) return Probe::kLive;
    if (errno == ECONNREFUSED || errno == ENOENT) return Probe::kStale;
    throw StartError(std::string("cannot probe the existing socket: ") + std::strerror(errno));
  }
}

}  // namespace

ServiceSocket::ServiceSocket(int channel) : name_(wire::channel_socket_name(channel)) {
  const std::string dir = wire::runtime_dir_from_environment();
  wire::OpenedDir opened = wire::open_trusted_dir(dir, true);
  if (opened.check != wire::PlaceCheck::kOk) {
    throw StartError("refusing runtime directory: " +
                     wire::describe_check(opened.check, opened.errno_value, dir));
  }
  dir_fd_ = std::move(opened.fd);
  path_ = dir + "/" + name_;
  sockaddr_un address{};
  socklen_t length = 0;
  if (!wire::make_socket_address(path_, address, length)) {
    throw StartError("socket path too long for a Unix socket (" + std::to_string(path_.size()) +
                     " bytes, at most " + std::to_string(sizeof address.sun_path - 1) + "): " + path_);
  }

  DirLock lock(dir_fd_.get());
  int error = 0;
  switch (wire::check_socket_file(dir_fd_.get(), name_, &error)) {
    case wire::PlaceCheck::kMissing:
      break;
    case wire::PlaceCheck::kOk:
      if (probe(address, length) == Probe::kLive) {
        throw StartError("channel " + std::to_string(channel) + " is already served at " + path_);
      }
      if (::unlinkat(dir_fd_.get(), name_.c_str(), 0) != 0 && errno != ENOENT) {
        throw StartError("cannot remove the stale socket " + path_ + ": " + std::strerror(errno));
      }
      break;
    case wire::PlaceCheck::kWrongType:
      throw StartError(path_ + " exists and is not a socket");
    case wire::PlaceCheck::kForeignOwner:
      throw StartError(path_ + " is owned by another user");
    case wire::PlaceCheck::kWritableByOthers:
      throw StartError(path_ + " may be written by group or others");
    case wire::PlaceCheck::kSystemError:
      throw StartError(path_ + ": " + std::strerror(error));
  }

  listen_fd_.reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!listen_fd_.valid()) throw StartError(std::string("socket: ") + std::strerror(errno));
  // The umask makes the socket 0600 from its first moment; the program has
  // no other thread that could be creating files meanwhile.
  const mode_t old_mask = ::umask(0177);
  const int bound = ::bind(listen_fd_.get(), reinterpret_cast<const sockaddr*>(&address), length);
  const int bind_errno = errno;
  ::umask(old_mask);
  if (bound != 0) throw StartError("cannot bind " + path_ + ": " + std::strerror(bind_errno));
  struct stat st {};
  if (::fstatat(dir_fd_.get(), name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
      ::listen(listen_fd_.get(), SOMAXCONN) != 0) {
    const int e = errno;
    ::unlinkat(dir_fd_.get(), name_.c_str(), 0);
    throw StartError("cannot listen at " + path_ + ": " + std::strerror(e));
  }
  device_ = st.st_dev;
  inode_ = st.st_ino;
}

ServiceSocket::~ServiceSocket() {
  struct stat st {};
  if (::fstatat(dir_fd_.get(), name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
      st.st_dev == device_ && st.st_ino == inode_) {
    ::unlinkat(dir_fd_.get(), name_.c_str(), 0);
  }
}

}  // namespace video_scene_sim

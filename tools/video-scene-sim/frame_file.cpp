/*
 * Replaces an output file as a whole: the data goes to a temporary file which is then renamed over
 * the target, so a reader finds the earlier content or the new one. frame_file_problem only
 * reports, for a check at the start, while replace_frame_file resolves the path anew through
 * target_of and throws.
 */
#include "frame_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace video_scene_sim {

namespace {

const char* kind_of(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  return "not a regular file";
}

[[noreturn]] void cannot_write(const std::string& path, const std::string& reason) {
  throw std::runtime_error("cannot write " + path + ": " + reason);
}

// The file that is replaced: `path` itself, or what its symbolic link names.
std::string target_of(const std::string& path) {
  // lstat shows the link itself; a rename onto the link would replace the link and leave its file
  // as it was.
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return path;
    cannot_write(path, std::strerror(errno));
  }
  std::string target = path;
  if (S_ISLNK(st.st_mode)) {
    struct FreeDeleter {
      void operator()(char* p) const { std::free(p); }
    };
    // With a null buffer realpath allocates the result with malloc, hence free.
    const std::unique_ptr<char, FreeDeleter> resolved(::realpath(path.c_str(), nullptr));
    if (!resolved) cannot_write(path, std::strerror(errno));
    target = resolved.get();
    // Refills st from the resolved file, which the type test below must judge.
    if (::lstat(target.c_str(), &st) != 0) cannot_write(path, std::strerror(errno));
  }
  if (!S_ISREG(st.st_mode)) cannot_write(path, std::string(kind_of(st.st_mode)) + ", not a regular file");
  return target;
}

}  // namespace

std::string frame_file_problem(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT ? "" : std::strerror(errno);
  if (S_ISLNK(st.st_mode)) {
    // A dangling link fails here and is reported, while a missing path is accepted above.
    if (::stat(path.c_str(), &st) != 0) {
      return std::string("a symbolic link to a file that cannot be reached: ") +
             std::strerror(errno);
    }
    if (!S_ISREG(st.st_mode)) {
      return std::string("a symbolic link to ") + kind_of(st.st_mode) + ", not to a regular file";
    }
    return "";
  }
  if (!S_ISREG(st.st_mode)) return std::string(kind_of(st.st_mode)) + ", not a regular file";
  return "";
}

void replace_frame_file(const std::string& path, const unsigned char* data, std::size_t size) {
  // Looked at again at each write: what PATH is may have changed since the
  // start.
  const std::string target = target_of(path);
  // Beside the target, since rename cannot cross file systems: frame.png and process 42 give
  // frame.png.tmp.42.
  const std::string temporary = target + ".tmp." + std::to_string(::getpid());
  ::unlink(temporary.c_str());  // one a killed run of the same number left
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) cannot_write(path, std::strerror(errno));
  int error = 0;
  // A short write goes on from done, and EINTR leaves error at 0, so the write is tried again.
  for (std::size_t done = 0; done < size && error == 0;) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n == 0) {
      error = EIO;
    } else if (errno != EINTR) {
      error = errno;
    }
  }
  // close may report a late write error; an earlier error is kept.
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(temporary.c_str(), target.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temporary.c_str());
    cannot_write(path, std::strerror(error));
  }
}

}  // namespace video_scene_sim

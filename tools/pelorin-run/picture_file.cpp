#include "picture_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "write_all.h"

namespace pelorin_run {

PictureFile::PictureFile(const std::string& path) : path_(path) {
  do {
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  } while (fd_ < 0 && errno == EINTR);
  if (fd_ < 0) {
    throw PictureFileError("cannot create the picture file " + path + ": " +
                           std::strerror(errno));
  }
}

PictureFile::~PictureFile() {
  if (fd_ < 0) return;
  // A run that ended before the picture was written (a factory that failed,
  // say) leaves no empty file behind; only the file this object made is
  // removed, and only while it is empty.
  struct stat made {};
  struct stat now {};
  if (::fstat(fd_, &made) == 0 && made.st_size == 0 && ::lstat(path_.c_str(), &now) == 0 &&
      now.st_dev == made.st_dev && now.st_ino == made.st_ino && S_ISREG(now.st_mode)) {
    ::unlink(path_.c_str());
  }
  ::close(fd_);
}

void PictureFile::write_and_close(const std::string& content) {
  int error = write_all(fd_, content.data(), content.size());
  // A network or full file system may report a failed write only here.
  if (::close(fd_) != 0 && error == 0 && errno != EINTR) error = errno;
  // Cleared before the throw below, so that the destructor does not close a descriptor number that
  // may since belong to another file.
  fd_ = -1;
  if (error != 0) {
    throw PictureFileError("cannot write the picture to " + path_ + ": " +
                           std::strerror(error));
  }
}

}  // namespace pelorin_run

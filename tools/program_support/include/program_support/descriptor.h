// A file descriptor owned: closed when it goes.
#ifndef PROGRAM_SUPPORT_DESCRIPTOR_H
#define PROGRAM_SUPPORT_DESCRIPTOR_H

#include <unistd.h>

#include <utility>

namespace program_support {

class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // The caller closes it from now on.
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_ = -1;
};

}  // namespace program_support

#endif  // PROGRAM_SUPPORT_DESCRIPTOR_H

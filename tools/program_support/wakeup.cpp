#include "program_support/wakeup.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

namespace program_support {

Wakeup::Wakeup() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (!fd_.valid()) throw std::system_error(errno, std::generic_category(), "eventfd");
}

void Wakeup::notify() const noexcept {
  const int saved = errno;
  const std::uint64_t one = 1;
  // Fails only when the counter is full, and then it is readable already.
  const ssize_t ignored = ::write(fd_.get(), &one, sizeof one);
  (void)ignored;
  errno = saved;
}

void Wakeup::clear() const noexcept {
  std::uint64_t count = 0;
  const ssize_t ignored = ::read(fd_.get(), &count, sizeof count);
  (void)ignored;
}

}  // namespace program_support

#include "picture_background.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <system_error>

#include "platform_common/unique_fd.h"

namespace pelorin_run {
namespace {

// Both constants give their length because kEnd starts with NUL bytes, at which a plain C string
// would stop: 4 + 4 + 4 = 12 bytes.
const std::string kSignature("\x89PNG\r\n\x1a\n", 8);
// A PNG ends with its IEND chunk: no data, then the chunk's CRC.
const std::string kEnd("\0\0\0\0IEND\xae\x42\x60\x82", 12);

Background refused(const std::string& path, const std::string& reason) {
  return Background{std::nullopt, "--svg-background: cannot read the picture's background " +
                                      path + ": " + reason +
                                      "; the picture is written without it"};
}

}  // namespace

Background read_background(const std::string& path, std::size_t max_bytes) {
  // Non-blocking, so that opening a FIFO without a writer returns at once;
  // it is refused below as no regular file.
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return refused(path, std::strerror(errno));
  const platform_common::UniqueFd owned(fd);
  struct stat status {};
  if (::fstat(fd, &status) != 0) return refused(path, std::strerror(errno));
  if (!S_ISREG(status.st_mode)) return refused(path, "it is not a regular file");
  const std::string too_large = "it is larger than " + std::to_string(max_bytes) + " bytes";
  if (static_cast<std::uintmax_t>(status.st_size) > max_bytes) return refused(path, too_large);
  // One byte more than the limit tells a file that grew meanwhile.
  std::string bytes(max_bytes + 1, '\0');
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::read(fd, &bytes[got], bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return refused(path, std::strerror(errno));
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got > max_bytes) return refused(path, too_large);
  bytes.resize(got);
  if (bytes.compare(0, kSignature.size(), kSignature) != 0) {
    return refused(path, "it is not a PNG image");
  }
  if (bytes.size() < kSignature.size() + kEnd.size() ||
      bytes.compare(bytes.size() - kEnd.size(), kEnd.size(), kEnd) != 0) {
    return refused(path, "it is a PNG image cut short (it does not end with its IEND chunk)");
  }
  return Background{std::move(bytes), ""};
}

}  // namespace pelorin_run

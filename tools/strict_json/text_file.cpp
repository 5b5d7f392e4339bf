/*
 * Reads a file into one string that grows to at most one byte past the caller's limit, and words
 * such limits for messages. The path is opened, a directory or a regular file already too large is
 * refused by its status, and the rest is read to its end with the bytes counted on the way.
 * Failures leave as TextFileError.
 */
#include "strict_json/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace strict_json {
namespace {

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// The error number comes as an argument, so the caller reads errno before the string work here can
// change it.
[[noreturn]] void fail_with(const char* what, int error) {
  throw TextFileError(std::string(what) + ": " + std::strerror(error));
}

}  // namespace

std::string size_text(std::size_t bytes) {
  // Only an exact multiple takes the larger unit, so nothing is rounded: 1572864 gives "1536 KiB"
  // and 1500 gives "1500 bytes".
  if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  if (bytes >= (1u << 10) && bytes % (1u << 10) == 0) return std::to_string(bytes >> 10) + " KiB";
  return std::to_string(bytes) + " bytes";
}

std::string read_text_file(const std::string& path, std::size_t limit) {
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) fail_with("cannot open", errno);
  // From here on the descriptor is closed by this object, on the throws below as on the return.
  const Descriptor file(fd);
  struct stat st {};
  if (::fstat(file.get(), &st) != 0) fail_with("cannot read", errno);
  if (S_ISDIR(st.st_mode)) throw TextFileError("is a directory, not a file");
  const std::string too_large = "is larger than " + size_text(limit);
  if (S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) > limit) {
    throw TextFileError(too_large);
  }
  // Read until the end, whatever the size said (a file that grows, a FIFO,
  // a device): one byte past the limit is enough to know it is too large.
  std::string text;
  std::size_t used = 0;
  for (;;) {
    // The string doubles when little room is left but stops at limit + 1: for a limit of 100000
    // its sizes are 65536, then 100001.
    if (text.size() - used < 4096) {
      text.resize(std::min(limit + 1, std::max<std::size_t>(text.size() * 2, 65536)));
    }
    // With no room left the read would ask for zero bytes, and its 0 would pass for the end of the
    // file.
    if (used == text.size()) throw TextFileError(too_large);
    const ssize_t n = ::read(file.get(), &text[used], text.size() - used);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fail_with("cannot read", errno);
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
    if (used > limit) throw TextFileError(too_large);
  }
  text.resize(used);
  return text;
}

}  // namespace strict_json

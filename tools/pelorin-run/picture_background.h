// The image --svg-background names, read when the picture is written: a
// regular file of at most kMaxBackgroundBytes holding a whole PNG image.
// Anything else is refused without blocking (a FIFO without a writer, a
// device), so that a stop signal is never kept waiting, and the picture is
// then written without it.
#ifndef PELORIN_RUN_PICTURE_BACKGROUND_H
#define PELORIN_RUN_PICTURE_BACKGROUND_H

#include <cstddef>
#include <optional>
#include <string>

namespace pelorin_run {

// A frame of several thousand pixels each way, compressed, is far below it.
inline constexpr std::size_t kMaxBackgroundBytes = 32 * 1024 * 1024;

struct Background {
  // The image's bytes; none when it cannot be used, and `error` says why,
  // naming the option and the file.
  std::optional<std::string> png;
  std::string error;
};

Background read_background(const std::string& path,
                           std::size_t max_bytes = kMaxBackgroundBytes);

}  // namespace pelorin_run

#endif  // PELORIN_RUN_PICTURE_BACKGROUND_H

// The log stream: compose one log line with <<; the line goes to the
// framework's `logger` when the stream is destroyed.
//
//   Pelorin::ilog(1) << "Failed to unsubscribe from video scene: error_code = "
//                    << status;
#ifndef VESK_ILOG_H
#define VESK_ILOG_H

#include <cstdint>
#include <sstream>

namespace Pelorin {

class ilog : private std::ostringstream {
 public:
  explicit ilog(std::int32_t level);
  // Hands the text to `logger` as the argument of "%s", never as the format.
  // A line that cannot be taken (memory exhausted) or that `logger` rejects
  // by throwing is dropped: a lost log line must never end the host process.
  ~ilog() override;

  ilog(const ilog&) = delete;
  ilog& operator=(const ilog&) = delete;

  template <typename T>
  ilog& operator<<(const T& value) {
    static_cast<std::ostringstream&>(*this) << value;
    return *this;
  }

 private:
  const std::int32_t level;
};

}  // namespace Pelorin

#endif  // VESK_ILOG_H

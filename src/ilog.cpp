#include "ilog.h"

#include <string>

#include "pelorin/pelorin.h"

namespace Pelorin {

ilog::ilog(std::int32_t level) : std::ostringstream(std::ios_base::out), level(level) {}

ilog::~ilog() {
  try {
    const std::string text = str();
    logger(level, "%s", text.c_str());
  } catch (...) {
    // The line is lost and the caller's work goes on: one log line that
    // cannot be written must not end the framework's process through
    // terminate.
  }
}

}  // namespace Pelorin

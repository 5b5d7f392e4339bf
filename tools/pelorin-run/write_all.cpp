/*
 * Folds the IoResult of program_support::write_all into one int; the count of bytes written before
 * a stop or failure is dropped on the way.
 */
#include "write_all.h"

#include <cerrno>

#include "program_support/stoppable_io.h"

namespace pelorin_run {

int write_all(int fd, const char* data, std::size_t size) {
  const program_support::IoResult result = program_support::write_all(fd, data, size);
  switch (result.end) {
    case program_support::IoResult::End::done: return 0;
    case program_support::IoResult::End::stopped: return ECANCELED;
    case program_support::IoResult::End::failed: break;
  }
  return result.error;
}

}  // namespace pelorin_run

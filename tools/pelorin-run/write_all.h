// Writing a whole buffer to a descriptor.
#ifndef PELORIN_RUN_WRITE_ALL_H
#define PELORIN_RUN_WRITE_ALL_H

#include <cstddef>

namespace pelorin_run {

// Goes on after a partial write or a signal; 0 when all was written, else
// the errno value of the failed write, or ECANCELED when the stop came while
// it waited for room (a pipe whose reader stopped reading).
int write_all(int fd, const char* data, std::size_t size);

}  // namespace pelorin_run

#endif  // PELORIN_RUN_WRITE_ALL_H

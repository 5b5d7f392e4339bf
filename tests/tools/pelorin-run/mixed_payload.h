// The payload of "/prefix/test.u/mixed": members of every size and
// alignment, arrays among them, as a block of one's own declares them. The
// recording library's MixedBlock publishes it, and the layout test compares
// pelorin-run's layout of its declaration with the compiler's.
#ifndef PELORIN_RUN_TEST_MIXED_PAYLOAD_H
#define PELORIN_RUN_TEST_MIXED_PAYLOAD_H

#include <cstdint>

namespace pelorin_run_test {

struct MixedPayload {
  bool flag;
  std::int8_t small;
  std::uint64_t big;
  float triple[3];
  std::int16_t pair[2];
  double ratio;
  std::uint8_t tail;
};

}  // namespace pelorin_run_test

#endif  // PELORIN_RUN_TEST_MIXED_PAYLOAD_H

// The example library's one entry point: the framework learns
// "ExposureLimitBlock" here.
#include "exposure_limit_block.h"
#include "pelorin/pelorin.h"

extern "C" __attribute__((visibility("default"))) int lib_register_cpp(
    Pelorin::IRegistry* registry) {
  registry->register_block<exposure_limit_block::ExposureLimitBlock>(
      exposure_limit_block::kBlockType);
  return 0;
}

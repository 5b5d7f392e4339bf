// The library's one entry point: the framework learns the block type here.
//
// C linkage only gives the framework an unmangled name to look up; the
// caller is the framework's C++ code, which expects to see an exception from
// registration (running out of memory, say) and reports it.
#include "pelorin/pelorin.h"
#include "vesk_block.h"

extern "C" __attribute__((visibility("default"))) int lib_register_cpp(
    Pelorin::IRegistry* registry) {
  registry->register_block<vesk::VeskBlock>("VeskBlock");
  return 0;
}

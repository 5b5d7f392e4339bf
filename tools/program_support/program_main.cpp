#include "program_support/program_main.h"

#include <exception>

namespace program_support {

int program_main(int argc, char** argv, ProgramRun run, ProgramFailure failed) {
  try {
    StopSignals stop;
    return run(argc, argv, stop);
  } catch (const std::exception& e) {
    return failed(e.what());
  } catch (...) {
    return failed("an exception not derived from std::exception");
  }
}

}  // namespace program_support

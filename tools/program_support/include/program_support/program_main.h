// The three programs' main, one shape for all: the stop installed before
// anything else (so that it is honoured from the first instruction on, and
// standard descriptors that were closed are /dev/null), then the program's
// own run, and an exception that leaves it reported as a failure.
#ifndef PROGRAM_SUPPORT_PROGRAM_MAIN_H
#define PROGRAM_SUPPORT_PROGRAM_MAIN_H

#include <string>

#include "program_support/stop_signals.h"

namespace program_support {

using ProgramRun = int (*)(int argc, char** argv, StopSignals& stop);
// Says `what` went wrong and gives the exit status.
using ProgramFailure = int (*)(const std::string& what);

int program_main(int argc, char** argv, ProgramRun run, ProgramFailure failed);

}  // namespace program_support

#endif  // PROGRAM_SUPPORT_PROGRAM_MAIN_H

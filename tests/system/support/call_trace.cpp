/*
 * Turns the subscriber library's trace file into records in file order, and picks out those of one
 * call name, on one channel or on all.
 */
#include "call_trace.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace vesk_system {

std::vector<TracedCall> read_call_trace(const std::string& path) {
  std::vector<TracedCall> trace;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    // A line still being written has no line feed yet.
    if (in.eof()) break;
    std::istringstream fields(line);
    TracedCall call;
    std::string rest;
    // The extraction into `rest` must fail: a fifth word means another form, as does a missing or
    // non-numeric field.
    if (!(fields >> call.seconds >> call.call >> call.channel >> call.status) || (fields >> rest)) {
      throw std::runtime_error("trace line of another form: " + line);
    }
    trace.push_back(call);
  }
  return trace;
}

std::vector<TracedCall> calls_named(const std::vector<TracedCall>& trace, const std::string& call,
                                    int channel) {
  std::vector<TracedCall> chosen;
  for (const auto& entry : trace) {
    if (entry.call == call && (channel < 0 || entry.channel == channel)) chosen.push_back(entry);
  }
  return chosen;
}

}  // namespace vesk_system

// The framework's loop for a graph of blocks, on the calling thread: one
// pass takes the blocks in the graph's order, and for each latches its
// triggers, delivers one input line, calls the processing hook, writes what
// was published and passes it on to the in-ports it feeds, so that the
// blocks after it process it in the same pass.
#ifndef PELORIN_RUN_FRAMEWORK_LOOP_H
#define PELORIN_RUN_FRAMEWORK_LOOP_H

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "host_graph.h"
#include "log_watch.h"
#include "vesk/payloads.h"
#include "pelorin/pelorin.h"
#include "publication_writer.h"

namespace pelorin_run {

struct LoopLimits {
  std::optional<double> duration_seconds;
  std::optional<std::uint64_t> max_messages;
  // For the note on a silent run; empty when not configured.
  std::string channel;
};

enum class LoopEnd {
  duration,
  max_messages,
  signal,
  // Standard output's reader has gone; an end like a signal.
  reader_gone,
  // Writing standard output failed otherwise; the writer's error() says why.
  output_failed,
};

// Where the text in-port's current value lives. It must outlive the block:
// the in-port's value_ptr points here.
struct TextInput {
  std::string bytes;
  string_type value{nullptr, 0};
};

// An exception from a block's processing hook; what() is its what().
class ProcessingError : public std::runtime_error {
 public:
  ProcessingError(std::string block, const std::string& what)
      : std::runtime_error(what), block_(std::move(block)) {}
  const std::string& block() const { return block_; }

 private:
  std::string block_;
};

// Runs until a limit, a stop signal, or a write to standard output that
// failed or found no reader. Standard input feeds `text_target` (none: its
// lines are read and dropped). Throws ProcessingError. `log_watch` (null for
// none) tells the silence note what the blocks logged.
LoopEnd run_framework_loop(HostGraph& graph, const std::optional<TextTarget>& text_target,
                           PublicationWriter& writer, TextInput& text_input,
                           const LoopLimits& limits, const LogWatch* log_watch);

}  // namespace pelorin_run

#endif  // PELORIN_RUN_FRAMEWORK_LOOP_H

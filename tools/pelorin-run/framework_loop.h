// The framework's loop for one block, on the calling thread: latch the
// triggers, deliver one input line, call the processing hook, write what
// was published.
#ifndef PELORIN_RUN_FRAMEWORK_LOOP_H
#define PELORIN_RUN_FRAMEWORK_LOOP_H

#include <cstdint>
#include <optional>
#include <string>

#include "log_watch.h"
#include "payloads.h"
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

// Runs until a limit, a stop signal, or a write to standard output that
// failed or found no reader.
// An exception from the processing hook passes through. `log_watch` (null
// for none) tells the silence note what the block logged.
LoopEnd run_framework_loop(Pelorin::Block& block, PublicationWriter& writer,
                           TextInput& text_input, const LoopLimits& limits,
                           const LogWatch* log_watch);

}  // namespace pelorin_run

#endif  // PELORIN_RUN_FRAMEWORK_LOOP_H

#include "framework_loop.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>

#include "exposure_switch.h"
#include "host_note.h"
#include "input_lines.h"
#include "log_watch.h"
#include "pelorin/host.h"
#include "program_support/stop_signals.h"
#include "silence_note.h"

namespace pelorin_run {
namespace {

using Clock = std::chrono::steady_clock;

// The exposure rule, from the plug-in's own header. The pair of speeds and
// boxes that a block publishes in the call after a text that switches its
// outputs off is a cleared one, whatever the block (the writer marks it).
bool switches_outputs_off(const std::string& line) { return !vesk::switches_outputs_on(line); }

// An input line as the note shows it: short, and without bytes that would
// disturb a terminal.
std::string shown_input(const std::string& line) {
  constexpr std::size_t kLongest = 40;
  std::string shown;
  for (const char c : line.substr(0, kLongest)) {
    shown += (c >= 0x20 && c < 0x7f && c != '"') ? c : '?';
  }
  if (line.size() > kLongest) shown += "...";
  return shown;
}

class Loop {
 public:
  Loop(HostGraph& graph, const std::optional<TextTarget>& text_target,
       PublicationWriter& writer, TextInput& text_input, const LoopLimits& limits,
       const LogWatch* log_watch)
      : graph_(graph),
        text_target_(text_target),
        writer_(writer),
        text_input_(text_input),
        limits_(limits),
        log_watch_(log_watch),
        started_(Clock::now()),
        silence_(started_) {
    // Beyond a few decades the time point would overflow; that is no limit.
    constexpr double kLongestDuration = 1e9;
    if (limits.duration_seconds && *limits.duration_seconds < kLongestDuration) {
      deadline_ = started_ + std::chrono::duration_cast<Clock::duration>(
                                 std::chrono::duration<double>(*limits.duration_seconds));
    }
  }

  LoopEnd run() {
    // The publications made by construction come before any processing call,
    // and reach the blocks they feed in the first pass; their publishers
    // process only once those have taken them (Graph::taken).
    for (const GraphBlock& entry : graph_.blocks()) {
      graph_.graph().pass_on(*entry.block);
      if (const auto end = write_publications(entry, false)) return *end;
    }
    InputLines lines(STDIN_FILENO, graph_.graph().trigger_signal());
    for (;;) {
      if (program_support::stop_requested()) return LoopEnd::signal;
      if (deadline_ && Clock::now() >= *deadline_) return LoopEnd::duration;
      const auto before = writer_.speed_publications();
      bool processed = false;
      // A block held back for readers that have not yet taken its last
      // values is processed in a later pass: no wait before that one.
      bool held_back = false;
      for (std::size_t i = 0; i < graph_.blocks().size(); ++i) {
        const GraphBlock& entry = graph_.blocks()[i];
        if (!graph_.graph().taken(*entry.block)) {
          held_back = true;
          continue;
        }
        bool cleared = false;
        if (!latch_triggers(i, lines, cleared)) continue;
        processed = true;
        process(entry);
        reset_triggers(*entry.block);
        // Passed on before the writing clears the `updated` flags.
        graph_.graph().pass_on(*entry.block);
        if (const auto end = write_publications(entry, cleared)) return *end;
      }
      // A pass ends whole, so that what the blocks after the speeds' block
      // made of the last publication is written too.
      if (limits_.max_messages && writer_.speed_publications() != before &&
          writer_.speed_publications() >= *limits_.max_messages) {
        return LoopEnd::max_messages;
      }
      if (processed || held_back) continue;
      graph_.graph().trigger_signal().wait_for(wait_ms());
      note_if_silent();
    }
  }

 private:
  static void process(const GraphBlock& entry) {
    try {
      entry.block->process();
    } catch (...) {
      throw ProcessingError(entry.name, what_of(std::current_exception()));
    }
  }

  // Moves every pending trigger of block `index` into this call and, when
  // standard input feeds it, delivers at most one input line, so each line
  // gets a processing call of its own. `cleared`: the line delivered
  // switches the outputs off.
  bool latch_triggers(std::size_t index, InputLines& lines, bool& cleared) {
    Pelorin::Block& block = *graph_.blocks()[index].block;
    bool any = false;
    for (Pelorin::EventPort* port : Pelorin::event_ports(block)) {
      any = Pelorin::latch(*port) || any;
    }
    const bool fed = text_target_ && text_target_->block_index == index;
    std::string line;
    for (Pelorin::InPortProvider* port : Pelorin::in_ports(block)) {
      if (fed && port == text_target_->port && lines.pop(line)) {
        const bool off = switches_outputs_off(line);
        cleared = off;
        if (off) {
          outputs_off_by_ = shown_input(line);
        } else {
          outputs_off_by_.reset();
        }
        text_input_.bytes = std::move(line);
        text_input_.value.data = text_input_.bytes.data();
        text_input_.value.size = static_cast<std::uint32_t>(text_input_.bytes.size());
        port->value_ptr = &text_input_.value;
        Pelorin::latch(*port);
        port->reset(true);
        port->on_receive();
        any = true;
      } else {
        any = Pelorin::latch(*port) || any;
      }
    }
    // Without a text port, lines have nowhere to go.
    if (!text_target_) {
      while (lines.pop(line)) {
      }
    }
    return any;
  }

  static void reset_triggers(Pelorin::Block& block) {
    for (Pelorin::EventPort* port : Pelorin::event_ports(block)) port->reset(false);
    for (Pelorin::InPortProvider* port : Pelorin::in_ports(block)) port->reset(false);
  }

  static std::optional<LoopEnd> end_for(WriteResult result) {
    switch (result) {
      case WriteResult::written:
        break;
      case WriteResult::reader_gone:
        return LoopEnd::reader_gone;
      case WriteResult::stopped:
        return LoopEnd::signal;
      case WriteResult::failed:
        return LoopEnd::output_failed;
    }
    return std::nullopt;
  }

  // The end the writing made, if it made one.
  std::optional<LoopEnd> write_publications(const GraphBlock& entry, bool cleared) {
    const auto before = writer_.speed_publications();
    if (const auto end = end_for(writer_.write_updated(entry.name, *entry.block, cleared))) {
      return end;
    }
    if (writer_.speed_publications() != before) {
      silence_.published(Clock::now());
      if (log_watch_ != nullptr) at_last_speeds_ = log_watch_->facts();
    }
    return std::nullopt;
  }

  int wait_ms() const {
    auto until = silence_.due();
    if (deadline_) until = std::min(until, *deadline_);
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left + 1, 0, 1000));
  }

  void note_if_silent() {
    const std::optional<long> seconds = silence_.note_at(Clock::now());
    if (!seconds) return;
    SilenceFacts facts;
    facts.outputs_off_by = outputs_off_by_;
    if (log_watch_ != nullptr) {
      LogFacts logged = log_watch_->facts();
      facts.gave_up_connecting = logged.gave_up > at_last_speeds_.gave_up;
      if (logged.dropped > at_last_speeds_.dropped) {
        facts.last_dropped = std::move(logged.last_dropped);
      }
    }
    write_note(silence_note(*seconds, limits_.channel, facts));
  }

  HostGraph& graph_;
  const std::optional<TextTarget>& text_target_;
  PublicationWriter& writer_;
  TextInput& text_input_;
  const LoopLimits& limits_;
  const LogWatch* const log_watch_;
  // What the log showed at the last publication of speeds.
  LogFacts at_last_speeds_;
  const Clock::time_point started_;
  std::optional<Clock::time_point> deadline_;
  SilenceSchedule silence_;
  // The input line that last switched the outputs off; empty while they are on.
  std::optional<std::string> outputs_off_by_;
};

}  // namespace

LoopEnd run_framework_loop(HostGraph& graph, const std::optional<TextTarget>& text_target,
                           PublicationWriter& writer, TextInput& text_input,
                           const LoopLimits& limits, const LogWatch* log_watch) {
  return Loop(graph, text_target, writer, text_input, limits, log_watch).run();
}

}  // namespace pelorin_run

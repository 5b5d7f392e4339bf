#include "framework_loop.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <string>

#include "host_note.h"
#include "line_reader.h"
#include "log_watch.h"
#include "pelorin/host.h"
#include "signal_watcher.h"
#include "silence_note.h"

namespace pelorin_run {
namespace {

using Clock = std::chrono::steady_clock;

// Silence on the speeds port for this long gets a note, and again after
// every further interval.
constexpr auto kFirstSilenceNote = std::chrono::seconds(3);
constexpr auto kSilenceNoteInterval = std::chrono::seconds(5);

Pelorin::InPortProvider* find_text_port(const Pelorin::Block& block) {
  for (Pelorin::InPortProvider* port : Pelorin::in_ports(block)) {
    const auto* typed = dynamic_cast<const Pelorin::InPortInternal*>(port);
    if (typed != nullptr && Pelorin::datatype_path(*typed) == vesk::kExposureDatatype) {
      return port;
    }
  }
  return nullptr;
}

// The block's exposure rule: only the text "on" keeps the outputs on.
bool switches_outputs_off(const std::string& line) { return line != "on"; }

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
  Loop(Pelorin::Block& block, PublicationWriter& writer, TextInput& text_input,
       const LoopLimits& limits, const LogWatch* log_watch)
      : block_(block),
        writer_(writer),
        text_input_(text_input),
        limits_(limits),
        log_watch_(log_watch),
        text_port_(find_text_port(block)),
        started_(Clock::now()),
        last_speeds_(started_),
        next_note_(started_ + kFirstSilenceNote) {
    // Beyond a few decades the time point would overflow; that is no limit.
    constexpr double kLongestDuration = 1e9;
    if (limits.duration_seconds && *limits.duration_seconds < kLongestDuration) {
      deadline_ = started_ + std::chrono::duration_cast<Clock::duration>(
                                 std::chrono::duration<double>(*limits.duration_seconds));
    }
  }

  LoopEnd run() {
    // The publication made by construction comes before any processing call.
    if (const auto end = end_for(writer_.write_updated(block_))) return *end;
    // Set by the signal watcher's thread, read here between calls.
    std::atomic<bool> stop_requested{false};
    SignalWatcher signals(stop_requested, Pelorin::trigger_signal(block_));
    LineReader lines(STDIN_FILENO, Pelorin::trigger_signal(block_));
    for (;;) {
      if (stop_requested.load()) return LoopEnd::signal;
      if (deadline_ && Clock::now() >= *deadline_) return LoopEnd::duration;
      if (latch_triggers(lines)) {
        block_.process();
        reset_triggers();
        if (const auto end = write_publications()) return *end;
        if (limits_.max_messages &&
            writer_.speed_publications() >= *limits_.max_messages) {
          return LoopEnd::max_messages;
        }
        continue;
      }
      Pelorin::trigger_signal(block_).wait_for(wait_ms());
      note_if_silent();
    }
  }

 private:
  // Moves every pending trigger into this call and delivers at most one
  // input line, so each line gets a processing call of its own.
  bool latch_triggers(LineReader& lines) {
    bool any = false;
    for (Pelorin::EventPort* port : Pelorin::event_ports(block_)) any = Pelorin::latch(*port) || any;
    std::string line;
    for (Pelorin::InPortProvider* port : Pelorin::in_ports(block_)) {
      if (port == text_port_ && lines.pop(line)) {
        if (switches_outputs_off(line)) {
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
    if (text_port_ == nullptr) {
      while (lines.pop(line)) {
      }
    }
    return any;
  }

  void reset_triggers() {
    for (Pelorin::EventPort* port : Pelorin::event_ports(block_)) port->reset(false);
    for (Pelorin::InPortProvider* port : Pelorin::in_ports(block_)) port->reset(false);
  }

  static std::optional<LoopEnd> end_for(WriteResult result) {
    switch (result) {
      case WriteResult::written:
        break;
      case WriteResult::reader_gone:
        return LoopEnd::reader_gone;
      case WriteResult::failed:
        return LoopEnd::output_failed;
    }
    return std::nullopt;
  }

  // The end the writing made, if it made one.
  std::optional<LoopEnd> write_publications() {
    const auto before = writer_.speed_publications();
    if (const auto end = end_for(writer_.write_updated(block_))) return end;
    if (writer_.speed_publications() != before) {
      last_speeds_ = Clock::now();
      next_note_ = last_speeds_ + kFirstSilenceNote;
      if (log_watch_ != nullptr) at_last_speeds_ = log_watch_->facts();
    }
    return std::nullopt;
  }

  int wait_ms() const {
    auto until = next_note_;
    if (deadline_) until = std::min(until, *deadline_);
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left + 1, 0, 1000));
  }

  void note_if_silent() {
    const auto now = Clock::now();
    if (now < next_note_) return;
    SilenceFacts facts;
    facts.outputs_off_by = outputs_off_by_;
    if (log_watch_ != nullptr) {
      LogFacts logged = log_watch_->facts();
      facts.gave_up_connecting = logged.gave_up > at_last_speeds_.gave_up;
      if (logged.dropped > at_last_speeds_.dropped) {
        facts.last_dropped = std::move(logged.last_dropped);
      }
    }
    const long seconds = static_cast<long>(
        std::chrono::duration_cast<std::chrono::seconds>(now - last_speeds_).count());
    write_note(silence_note(seconds, limits_.channel, facts));
    next_note_ = now + kSilenceNoteInterval;
  }

  Pelorin::Block& block_;
  PublicationWriter& writer_;
  TextInput& text_input_;
  const LoopLimits& limits_;
  const LogWatch* const log_watch_;
  // What the log showed at the last publication of speeds.
  LogFacts at_last_speeds_;
  Pelorin::InPortProvider* const text_port_;
  const Clock::time_point started_;
  std::optional<Clock::time_point> deadline_;
  Clock::time_point last_speeds_;
  Clock::time_point next_note_;
  // The input line that last switched the outputs off; empty while they are on.
  std::optional<std::string> outputs_off_by_;
};

}  // namespace

LoopEnd run_framework_loop(Pelorin::Block& block, PublicationWriter& writer,
                           TextInput& text_input, const LoopLimits& limits,
                           const LogWatch* log_watch) {
  return Loop(block, writer, text_input, limits, log_watch).run();
}

}  // namespace pelorin_run

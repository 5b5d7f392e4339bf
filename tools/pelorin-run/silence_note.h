// The note on a run that publishes no scenes: when it is due, and what the
// host can know of the cause without looking inside the block or the
// subscriber library.
#ifndef PELORIN_RUN_SILENCE_NOTE_H
#define PELORIN_RUN_SILENCE_NOTE_H

#include <chrono>
#include <optional>
#include <string>

namespace pelorin_run {

// When the note is due: after kFirstNote without a publication of speeds,
// then again kNoteInterval after each note, until a publication starts the
// wait afresh. Times are given, never read, so that the rules are tried on
// any times a test likes.
class SilenceSchedule {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::seconds kFirstNote{3};
  static constexpr std::chrono::seconds kNoteInterval{5};

  // The run starts silent at `start`.
  explicit SilenceSchedule(Clock::time_point start)
      : last_publication_(start), next_note_(start + kFirstNote) {}

  // When the next note is due; the loop waits no longer than that.
  Clock::time_point due() const { return next_note_; }

  // Speeds were published at `at`: the silence, and any note on it, ends.
  void published(Clock::time_point at) {
    last_publication_ = at;
    next_note_ = at + kFirstNote;
  }

  // At `now`: nothing when no note is due, else the whole seconds of silence
  // the note names; the next one is due kNoteInterval after `now`, however
  // late this one came.
  std::optional<long> note_at(Clock::time_point now) {
    if (now < next_note_) return std::nullopt;
    next_note_ = now + kNoteInterval;
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::seconds>(now - last_publication_).count());
  }

 private:
  Clock::time_point last_publication_;
  Clock::time_point next_note_;
};

struct SilenceFacts {
  // The input line that switched the outputs off, as shown; none while on.
  std::optional<std::string> outputs_off_by;
  // The block logged "Could not create subscriber" since the last publication.
  bool gave_up_connecting = false;
  // The last record of a dropped message since the last publication.
  std::optional<std::string> last_dropped;
};

// The note's text after `seconds` without a publication. `channel` is the
// configured channel_num as given, empty when there is none; when it is a
// number, the runtime directory and socket path are checked as a subscriber
// checks them, and the socket's path is named.
std::string silence_note(long seconds, const std::string& channel, const SilenceFacts& facts);

}  // namespace pelorin_run

#endif  // PELORIN_RUN_SILENCE_NOTE_H

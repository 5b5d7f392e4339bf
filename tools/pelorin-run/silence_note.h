// The note on a run that publishes no scenes: what the host can know of the
// cause without looking inside the block or the subscriber library.
#ifndef PELORIN_RUN_SILENCE_NOTE_H
#define PELORIN_RUN_SILENCE_NOTE_H

#include <optional>
#include <string>

namespace pelorin_run {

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

#include "silence_note.h"

#include <charconv>
#include <optional>
#include <system_error>

#include "video_scene_wire/runtime_dir.h"

namespace pelorin_run {
namespace {

// Where a subscriber of `channel` looks for the service and why it refuses
// there (empty when it does not); nothing when the channel is no number.
std::optional<video_scene_wire::SubscriberPlace> place_of(const std::string& channel) {
  int number = 0;
  const char* const last = channel.data() + channel.size();
  const auto parsed = std::from_chars(channel.data(), last, number);
  if (channel.empty() || parsed.ec != std::errc() || parsed.ptr != last) return std::nullopt;
  return video_scene_wire::check_subscriber_place(
      video_scene_wire::runtime_dir_from_environment(), number);
}

}  // namespace

std::string silence_note(long seconds, const std::string& channel, const SilenceFacts& facts) {
  std::string note = "no scene published for " + std::to_string(seconds) + " s; ";
  if (facts.outputs_off_by) {
    // Silence the user asked for is not the service's doing.
    return note + "the outputs are switched off (input \"" + *facts.outputs_off_by +
           "\"), the input line on switches them on";
  }
  if (facts.gave_up_connecting) {
    return note +
           "the block gave up connecting (it logged \"Could not create subscriber\") and "
           "does not try again in this run";
  }
  const std::optional<video_scene_wire::SubscriberPlace> place = place_of(channel);
  if (const std::string why = place ? describe_refusal(*place) : ""; !why.empty()) {
    return note + "the subscriber library refuses to connect: " + why;
  }
  if (facts.last_dropped) {
    return note + "the block drops the scene messages it receives; the last record: \"" +
           *facts.last_dropped + "\"";
  }
  if (channel.empty()) return note + "waiting for the video scene service";
  note += "waiting for the video scene service on channel " + channel;
  // The path, so that a runtime directory other than the service's shows.
  if (place) note += " at " + place->socket_path;
  return note;
}

}  // namespace pelorin_run

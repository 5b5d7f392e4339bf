// --record FILE: every message the service's source produces, appended to a
// replay file as it goes, with the pauses between them. What one subscriber
// loses is no concern of the file: each message is written once, as the
// source made it, before any subscriber's choice of properties.
#ifndef VIDEO_SCENE_SIM_MESSAGE_RECORD_H
#define VIDEO_SCENE_SIM_MESSAGE_RECORD_H

#include <cstdint>
#include <string>
#include <vector>

#include "replay_format/line_file.h"
#include "replay_format/paced_recording.h"
#include "scene/scene_writer.h"
#include "video_scene_wire/socket_io.h"

namespace video_scene_sim {

class MessageRecord {
 public:
  using Clock = video_scene_wire::Clock;

  // Creates the file or empties it; throws std::runtime_error naming it.
  explicit MessageRecord(const std::string& path);

  // Each writes its line after the pause since the previous one, `at` being
  // when the source had it due. False once the file failed.
  bool scene(const scene_writer::Scene& scene, Clock::time_point at);
  bool raw(const std::vector<std::uint8_t>& bytes, Clock::time_point at);
  bool disconnect(Clock::time_point at);

  // False when the file could not be written whole.
  bool close() { return file_.close(); }
  // The writing ended at a stop signal (a write waited for room); no failure.
  bool stopped() const { return file_.stopped(); }
  // "cannot write FILE: reason", once a write failed.
  const std::string& error() const { return file_.error(); }

 private:
  replay_format::LineFile file_;
  replay_format::PacedRecording lines_;
  std::string line_;  // each line is built here, kept for its storage
};

}  // namespace video_scene_sim

#endif  // VIDEO_SCENE_SIM_MESSAGE_RECORD_H

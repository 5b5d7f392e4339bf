// What a run drew from: the scenes of the service's recording, in order, and
// what the block published for each, matched by timestamp. No OpenCV here.
#ifndef VIDEO_ANNOTATE_RUN_PLAN_H
#define VIDEO_ANNOTATE_RUN_PLAN_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <istream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "scene/scene_writer.h"

namespace video_annotate {

// Input that cannot be drawn: a file that cannot be read, a malformed line,
// a publication of no scene, a recording of another video.
class InputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One boxes publication: x, y, width, height in frame units (-1..1, y down),
// and the speed of each box when the speeds of the same call pair with them
// (as many as the boxes).
struct Published {
  std::vector<std::array<float, 4>> boxes;
  std::vector<float> speeds;  // empty when they do not pair
};

struct ScenePlan {
  std::size_t recording_line = 0;
  std::optional<std::uint64_t> timestamp;
  std::optional<std::int32_t> frac_bits;
  std::vector<scene_writer::Object> objects;  // as the service sent them
  std::optional<Published> published;        // the last one for this scene
  bool cleared = false;                       // the outputs went off after it
  std::optional<std::uint32_t> exposure_us;   // the limit computed from it
  std::optional<std::uint32_t> cleared_exposure_us;  // the one after the clear
};

struct RunPlan {
  std::vector<ScenePlan> scenes;  // the k-th scene line of the recording
  std::string block;              // whose boxes
  std::optional<std::string> limit_block;
  std::size_t publications = 0;   // boxes publications matched
};

// The scene lines of a replay file; other lines are skipped. `name` names
// the file in errors.
std::vector<ScenePlan> read_recording(std::istream& in, const std::string& name);

// Matches pelorin-run's lines to `scenes`. `block` chooses whose boxes;
// without it, the one block that published any.
RunPlan match_publications(std::vector<ScenePlan> scenes, std::istream& in,
                           const std::string& name, const std::optional<std::string>& block);

}  // namespace video_annotate

#endif  // VIDEO_ANNOTATE_RUN_PLAN_H

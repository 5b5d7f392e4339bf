/*
 * Turns a recording and the publications of a run into one plan, with a ScenePlan for each scene,
 * joined by timestamp. read_recording comes first and yields the scenes; match_publications takes
 * them over, reads the publications into Line values, settles which block counts and then walks
 * the lines in file order. That order matters: speeds wait for the boxes after them, and a clear
 * changes where the next limit goes. Bad input ends in an InputError that names the file.
 */
#include "run_plan.h"

#include <cmath>
#include <limits>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>

#include <nlohmann/json.hpp>

#include "replay_format/reader.h"

namespace video_annotate {

namespace {

using nlohmann::json;

enum class Kind { speeds, boxes, limit };

// One line of pelorin-run's that is drawn.
struct Line {
  std::size_t number = 0;
  std::string block;
  // Tells which of the fields below are filled: values for speeds, boxes for boxes, exposure_us
  // for a limit; the others keep their defaults.
  Kind kind = Kind::speeds;
  std::uint64_t timestamp = 0;
  bool cleared = false;
  std::vector<float> values;
  std::vector<std::array<float, 4>> boxes;
  std::uint32_t exposure_us = 0;
};

// Holds what is wrong with a line but not where: read_lines catches it and throws an InputError
// with the file's name and the line number added.
class LineError {
 public:
  explicit LineError(std::string what) : what_(std::move(what)) {}
  const std::string& what() const { return what_; }

 private:
  std::string what_;
};

// A float as published: a JSON number read as double and rounded to float,
// or null for a NaN.
float read_float(const json& value, const char* field) {
  if (value.is_null()) return std::numeric_limits<float>::quiet_NaN();
  if (!value.is_number()) throw LineError(std::string(field) + " holds a value that is no number");
  return static_cast<float>(value.get<double>());
}

// The library keeps -1 as signed and 5.0 as floating, so both are refused; an integer too large
// for 64 bits is parsed as floating and refused too.
std::uint64_t read_unsigned(const json& object, const char* field) {
  const auto found = object.find(field);
  if (found == object.end()) throw LineError(std::string("no ") + field);
  if (!found->is_number_unsigned()) {
    throw LineError(std::string(field) + " is no unsigned 64-bit integer");
  }
  return found->get<std::uint64_t>();
}

// Returns a reference into `object`, valid while that lives. The type must match exactly, so a
// field that is present but null is refused as well.
const json& member(const json& object, const char* field, json::value_t type) {
  const auto found = object.find(field);
  if (found == object.end()) throw LineError(std::string("no ") + field);
  if (found->type() != type) throw LineError(std::string(field) + " is of the wrong type");
  return *found;
}

// The line, or nothing for one that is not drawn (another port, the
// construction's boxes).
std::optional<Line> parse_line(std::string_view text, std::size_t number) {
  const json object = json::parse(text, nullptr, false);
  if (object.is_discarded() || !object.is_object()) throw LineError("not a JSON object");
  Line line;
  line.number = number;
  line.block = member(object, "block", json::value_t::string).get<std::string>();
  const std::string port = member(object, "port", json::value_t::string).get<std::string>();
  const auto cleared = object.find("cleared");
  // Only a JSON true counts: a missing field, false or the number 1 leaves the line not cleared.
  line.cleared = cleared != object.end() && *cleared == true;
  if (port == "object_pixel_velocities") {
    line.kind = Kind::speeds;
    line.timestamp = read_unsigned(object, "timestamp");
    for (const json& value : member(object, "values", json::value_t::array)) {
      line.values.push_back(read_float(value, "values"));
    }
  } else if (port == "object_bounding_boxes") {
    // The construction's publication has no scene behind it.
    if (object.find("timestamp") == object.end()) return std::nullopt;
    line.kind = Kind::boxes;
    line.timestamp = read_unsigned(object, "timestamp");
    for (const json& box : member(object, "boxes", json::value_t::array)) {
      if (!box.is_array() || box.size() != 4) throw LineError("a box is no list of four values");
      std::array<float, 4> values{};
      for (std::size_t i = 0; i < 4; ++i) values[i] = read_float(box[i], "boxes");
      line.boxes.push_back(values);
    }
  } else if (port == "exposure_limit") {
    line.kind = Kind::limit;
    line.timestamp = read_unsigned(object, "timestamp");
    const std::uint64_t exposure = read_unsigned(object, "exposure_us");
    // Tested before the cast, which would wrap 4294967296 to an exposure of 0.
    if (exposure > std::numeric_limits<std::uint32_t>::max()) {
      throw LineError("exposure_us is beyond 32 bits");
    }
    line.exposure_us = static_cast<std::uint32_t>(exposure);
  } else {
    return std::nullopt;
  }
  return line;
}

std::vector<Line> read_lines(std::istream& in, const std::string& name) {
  std::vector<Line> lines;
  std::string text;
  for (std::size_t number = 1; std::getline(in, text); ++number) {
    if (text.find_first_not_of(" \t\r") == std::string::npos) continue;
    try {
      if (auto line = parse_line(text, number)) lines.push_back(std::move(*line));
    } catch (const LineError& e) {
      throw InputError(name + " line " + std::to_string(number) + ": " + e.what());
    }
  }
  // getline stops at the end and at a failed read alike; bad() tells the failure apart, so a
  // half-read file is not taken for a whole one.
  if (in.bad()) throw InputError("cannot read " + name);
  return lines;
}

// Lists the blocks that have boxes lines in order of first appearance, cleared lines included.
// Blocks A and B without a choice give an error that names "A, B"; a chosen block must be among
// those listed.
std::string chosen_block(const std::vector<Line>& lines, const std::string& name,
                         const std::optional<std::string>& block) {
  std::vector<std::string> blocks;
  for (const Line& line : lines) {
    if (line.kind != Kind::boxes) continue;
    bool known = false;
    for (const std::string& seen : blocks) known = known || seen == line.block;
    if (!known) blocks.push_back(line.block);
  }
  std::string listed;
  for (const std::string& seen : blocks) listed += (listed.empty() ? "" : ", ") + seen;
  if (block) {
    for (const std::string& seen : blocks) {
      if (seen == *block) return seen;
    }
    throw InputError(name + " holds no boxes of a scene from block " + *block +
                     (blocks.empty() ? std::string() : " (boxes from: " + listed + ")"));
  }
  if (blocks.empty()) throw InputError(name + " holds no boxes of a scene");
  if (blocks.size() > 1) {
    throw InputError(name + " holds boxes of several blocks (" + listed +
                     "): choose one with --block");
  }
  return blocks.front();
}

}  // namespace

std::vector<ScenePlan> read_recording(std::istream& in, const std::string& name) {
  const replay_format::ReplayFile file = replay_format::parse_replay(in);
  if (file.error_line != 0) {
    throw InputError(name + " line " + std::to_string(file.error_line) + ": " + file.error);
  }
  if (in.bad()) throw InputError("cannot read " + name);
  std::vector<ScenePlan> scenes;
  std::unordered_map<std::uint64_t, std::size_t> lines_of;
  for (const replay_format::ReplayEntry& entry : file.entries) {
    const auto* scene = std::get_if<replay_format::SceneStep>(&entry.step);
    if (scene == nullptr) continue;
    ScenePlan plan;
    plan.recording_line = entry.line_number;
    plan.timestamp = scene->scene.timestamp;
    plan.frac_bits = scene->scene.frac_bits;
    plan.objects = scene->scene.objects;
    // Every frame of a video has a time of its own: a repeated one is no
    // recording of a video, and would make matching ambiguous.
    if (plan.timestamp) {
      // emplace leaves an existing entry alone, so on a repeat `place` still holds the line of the
      // first one. Scenes without a timestamp skip the test and can never be matched.
      const auto [place, inserted] = lines_of.emplace(*plan.timestamp, entry.line_number);
      if (!inserted) {
        throw InputError(name + " line " + std::to_string(entry.line_number) + ": timestamp " +
                         std::to_string(*plan.timestamp) + " repeats that of line " +
                         std::to_string(place->second) +
                         ", which a recording of a video never does");
      }
    }
    scenes.push_back(plan);
  }
  if (scenes.empty()) throw InputError(name + " holds no scene");
  return scenes;
}

RunPlan match_publications(std::vector<ScenePlan> scenes, std::istream& in,
                           const std::string& name, const std::optional<std::string>& block) {
  // All lines are read before any is matched: the block is chosen from the whole file, and
  // `speeds` below points into this vector, which must not change meanwhile.
  const std::vector<Line> lines = read_lines(in, name);
  RunPlan plan;
  plan.block = chosen_block(lines, name, block);
  std::unordered_map<std::uint64_t, std::size_t> scene_of;
  for (std::size_t k = 0; k < scenes.size(); ++k) {
    if (scenes[k].timestamp) scene_of.emplace(*scenes[k].timestamp, k);
  }
  // The speeds the block published last, which the boxes of the same call
  // follow.
  const Line* speeds = nullptr;
  // The timestamp of the last clear: the limit computed from it follows.
  bool cleared = false;
  std::uint64_t cleared_at = 0;
  for (const Line& line : lines) {
    const bool limit = line.kind == Kind::limit;
    // The block of the first limit line becomes the one for limits; limits of other blocks are
    // skipped.
    if (limit && !plan.limit_block) plan.limit_block = line.block;
    // Skipped before the timestamp is looked up, so a line of another block may name a scene the
    // recording lacks.
    if (line.block != (limit ? *plan.limit_block : plan.block)) continue;
    const auto found = scene_of.find(line.timestamp);
    if (found == scene_of.end()) {
      throw InputError(name + " line " + std::to_string(line.number) + ": timestamp " +
                       std::to_string(line.timestamp) + " is in no scene of the recording");
    }
    ScenePlan& scene = scenes[found->second];
    switch (line.kind) {
      case Kind::speeds:
        speeds = &line;
        break;
      case Kind::boxes:
        if (line.cleared) {
          scene.cleared = true;
          cleared = true;
          cleared_at = line.timestamp;
        } else {
          cleared = false;
          Published published;
          published.boxes = line.boxes;
          // An object with a speed but no box shifts the pairs: then the
          // boxes go without speeds.
          if (speeds != nullptr && speeds->timestamp == line.timestamp &&
              speeds->values.size() == line.boxes.size()) {
            // Two speeds for two boxes get here; three speeds for two boxes leave the list empty.
            published.speeds = speeds->values;
          }
          // A second publication for the same scene replaces the first, while the count below
          // takes in both.
          scene.published = std::move(published);
          ++plan.publications;
        }
        // Speeds serve one boxes line at most, so old ones never pair with a later publication.
        speeds = nullptr;
        break;
      case Kind::limit:
        // A cleared publication repeats the scene's timestamp; its limit,
        // that of no objects, holds from the clear on.
        if (cleared && cleared_at == line.timestamp) {
          // For boxes, limit, cleared boxes and limit all at timestamp 100, the first limit goes
          // to exposure_us and the second to cleared_exposure_us. A further limit after the clear
          // overwrites the latter, while exposure_us keeps its first value.
          scene.cleared_exposure_us = line.exposure_us;
        } else if (!scene.exposure_us) {
          scene.exposure_us = line.exposure_us;
        }
        break;
    }
  }
  plan.scenes = std::move(scenes);
  return plan;
}

}  // namespace video_annotate

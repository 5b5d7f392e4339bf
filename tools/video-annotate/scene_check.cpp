/*
 * Runs the tracker over the start of the video and compares its objects with the recorded ones,
 * frame k against scene k. It returns quietly when too few scenes held objects or at least half of
 * those agree, and throws InputError otherwise. The plan must hold at least one scene, as
 * read_recording ensures, because the first one supplies the tracker's settings.
 */
#include "scene_check.h"

#include <algorithm>
#include <optional>
#include <string>

#include "program_support/stop_signals.h"
#include "video_source.h"

namespace video_annotate {

namespace {

// Scenes with objects needed before a verdict: the first frames of any
// video may hold none, or one object that another video also has.
constexpr std::size_t kEvidence = 5;
// The video source's fraction bits when the recording names none.
constexpr int kDefaultFracBits = 13;

// Order counts, and so does length: with both ends given, std::equal returns false for lists of
// unequal size.
bool same_objects(const std::vector<scene_writer::Object>& a,
                  const std::vector<scene_writer::Object>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const scene_writer::Object& x, const scene_writer::Object& y) {
                      return x.velocity == y.velocity && x.box == y.box;
                    });
}

}  // namespace

void check_recorded_scenes(const Options& options, const RunPlan& plan) {
  const ScenePlan& first = plan.scenes.front();
  video_scene_sim::VideoSettings settings;
  settings.path = options.video;
  settings.max_pixels = options.max_pixels;
  settings.stop_fd = program_support::stop_fd();
  settings.loop = options.loop;
  // The first scene's fraction bits hold for the whole run; the objects are compared as raw
  // integers, so another scale would make equal boxes differ.
  settings.frac_bits = first.frac_bits.value_or(kDefaultFracBits);
  settings.start_us = first.timestamp;
  std::size_t informative = 0;
  std::size_t agreeing = 0;
  std::optional<std::size_t> differing;
  std::size_t found_objects = 0;
  try {
    video_scene_sim::VideoSource source(settings);
    const std::size_t frames = std::min(kCheckedFrames, plan.scenes.size());
    for (std::size_t k = 0; k < frames; ++k) {
      // A video that ends early is reported, with its frame count, by the
      // annotation that follows.
      const std::optional<video_scene_sim::VideoScene> scene = source.next();
      if (!scene) break;
      const std::vector<scene_writer::Object>& recorded = plan.scenes[k].objects;
      const std::vector<scene_writer::Object>& found = scene->scene.objects;
      // Two empty scenes say nothing about which video it is, so they count on neither side.
      if (recorded.empty() && found.empty()) continue;
      ++informative;
      if (same_objects(recorded, found)) {
        ++agreeing;
      } else if (!differing) {
        differing = k;
        found_objects = found.size();
      }
    }
  } catch (const video_scene_sim::VideoError& e) {
    throw InputError(e.what());
  }
  // With 10 scenes that count, 5 agreeing pass and 4 do not. Past this line some scene disagreed,
  // so `differing` holds a value.
  if (informative < kEvidence || agreeing * 2 >= informative) return;
  const ScenePlan& scene = plan.scenes[*differing];
  throw InputError(options.recording + " line " + std::to_string(scene.recording_line) +
                   ": scene " + std::to_string(*differing) + " holds " +
                   std::to_string(scene.objects.size()) + " objects, the tracker finds " +
                   std::to_string(found_objects) + " in frame " + std::to_string(*differing) +
                   " of " + options.video + " (" + std::to_string(agreeing) + " of " +
                   std::to_string(informative) +
                   " scenes with objects agree): a recording of another video");
}

}  // namespace video_annotate

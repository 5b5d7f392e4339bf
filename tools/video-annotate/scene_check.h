// Whether a recording is one of this video: the service's own tracker, run
// again over the first frames, finds the very scenes the recording holds.
#ifndef VIDEO_ANNOTATE_SCENE_CHECK_H
#define VIDEO_ANNOTATE_SCENE_CHECK_H

#include "options.h"
#include "run_plan.h"

namespace video_annotate {

// The frames compared, at most.
inline constexpr std::size_t kCheckedFrames = 100;

// Throws InputError naming the first scene that differs when fewer than
// half of the compared scenes that hold objects (on either side) agree, and
// at least five do hold some. The tracker is deterministic: the same video
// gives every scene again, integer for integer, where another video agrees
// at most while nothing moves.
void check_recorded_scenes(const Options& options, const RunPlan& plan);

}  // namespace video_annotate

#endif  // VIDEO_ANNOTATE_SCENE_CHECK_H

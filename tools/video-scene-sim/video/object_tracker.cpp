#include "object_tracker.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace video_scene_sim {

namespace {

cv::Point2d centre_of(const cv::Rect2d& box) {
  return {box.x + box.width / 2, box.y + box.height / 2};
}

cv::Rect2d box_around(cv::Point2d centre, cv::Size2d size) {
  return {centre.x - size.width / 2, centre.y - size.height / 2, size.width, size.height};
}

}  // namespace

ObjectTracker::ObjectTracker(const TrackerSettings& settings, double frame_rate)
    : settings_(settings), frame_rate_(frame_rate) {}

void ObjectTracker::reset() {
  tracks_.clear();
  reported_.clear();
  last_seconds_.reset();
}

// Greedy on distance: the closest pair of track and box first, each used
// once. A box may join a track only if its centre lies within the larger
// one's half diagonal of the centre the track expects, so that neighbours
// that do not overlap never trade places.
void ObjectTracker::match(const std::vector<cv::Rect>& boxes, std::vector<int>& box_of_track) const {
  std::vector<std::tuple<double, int, int>> pairs;  // distance, track, box
  for (std::size_t t = 0; t < tracks_.size(); ++t) {
    const Track& track = tracks_[t];
    const cv::Point2d expected = track.filter.centre();
    for (std::size_t b = 0; b < boxes.size(); ++b) {
      const cv::Rect2d box(boxes[b]);
      const double distance = cv::norm(centre_of(box) - expected);
      const double gate = std::max(std::hypot(track.size.width, track.size.height),
                                   std::hypot(box.width, box.height)) / 2;
      if (distance <= gate) pairs.emplace_back(distance, static_cast<int>(t), static_cast<int>(b));
    }
  }
  std::sort(pairs.begin(), pairs.end());
  box_of_track.assign(tracks_.size(), -1);
  std::vector<bool> box_used(boxes.size(), false);
  for (const auto& [distance, t, b] : pairs) {
    if (box_of_track[t] >= 0 || box_used[b]) continue;
    box_of_track[t] = b;
    box_used[b] = true;
  }
}

const std::vector<TrackedObject>& ObjectTracker::update(const std::vector<cv::Rect>& boxes,
                                                       double seconds) {
  // The first frame, or a frame time that does not advance, counts as one
  // interval: the filter needs a positive step.
  double frames = 1.0;
  if (last_seconds_ && seconds > *last_seconds_) frames = (seconds - *last_seconds_) * frame_rate_;
  last_seconds_ = seconds;
  for (Track& track : tracks_) track.filter.predict(frames);

  std::vector<int> box_of_track;
  match(boxes, box_of_track);
  std::vector<bool> box_used(boxes.size(), false);
  std::vector<Track> kept;
  kept.reserve(tracks_.size() + boxes.size());
  for (std::size_t t = 0; t < tracks_.size(); ++t) {
    Track& track = tracks_[t];
    const int b = box_of_track[t];
    if (b >= 0) {
      box_used[static_cast<std::size_t>(b)] = true;
      const cv::Rect2d box(boxes[static_cast<std::size_t>(b)]);
      track.filter.correct(centre_of(box));
      track.size = box.size();
      track.box = box;
      ++track.seen_in_row;
      track.unseen_in_row = 0;
      if (track.seen_in_row >= settings_.confirm_frames) track.confirmed = true;
    } else {
      // A new track must be seen without a gap; a reported one coasts on
      // its velocity for a while.
      if (!track.confirmed) continue;
      if (++track.unseen_in_row >= settings_.drop_frames) continue;
      track.seen_in_row = 0;
      track.box = box_around(track.filter.centre(), track.size);
    }
    kept.push_back(std::move(track));
  }
  for (std::size_t b = 0; b < boxes.size(); ++b) {
    if (box_used[b]) continue;
    const cv::Rect2d box(boxes[b]);
    Track track{next_id_++, CentreFilter(settings_.filter, centre_of(box)), box.size(), box};
    track.seen_in_row = 1;
    track.confirmed = settings_.confirm_frames <= 1;
    kept.push_back(std::move(track));
  }
  tracks_ = std::move(kept);

  reported_.clear();
  for (const Track& track : tracks_) {
    if (!track.confirmed) continue;
    reported_.push_back({track.id, track.box, track.filter.velocity() * frame_rate_});
  }
  return reported_;
}

}  // namespace video_scene_sim

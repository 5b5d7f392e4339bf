// Moving objects in one frame: what differs from a learned model of the
// static background, shadows left out, cleaned up, as boxes in pixels.
#ifndef VIDEO_SCENE_SIM_VIDEO_MOTION_DETECTOR_H
#define VIDEO_SCENE_SIM_VIDEO_MOTION_DETECTOR_H

#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/video/background_segm.hpp>

namespace video_scene_sim {

struct DetectorSettings {
  // Frames the background model remembers: an object that stays still, or
  // each part of one that moves slower than its length in this many frames,
  // becomes background after about a tenth of this.
  int history = 500;
  // Frames at the start in which the model learns as fast as it can: what
  // moves away from where it stood in the first frame stops being seen there
  // within a few frames. Later a new object would fade as fast, so the model
  // then learns at its steady rate, one history's share a frame.
  int warmup_frames = 30;
  // Squared distance, in variances, at which a pixel no longer matches the
  // background. OpenCV's 16 takes a change of daylight for objects.
  double variance_threshold = 25.0;
  // Smallest object kept, as a share of the frame's area.
  double min_area_fraction = 0.0008;
};

class MotionDetector {
 public:
  MotionDetector(const DetectorSettings& settings, cv::Size frame_size);

  // Learns `frame` (8-bit, 3 channels, of the frame size) into the model and
  // returns the boxes of its moving objects, in raster order of their first
  // 2 x 2 block (the rows taken in pairs, as the labelling scans them).
  std::vector<cv::Rect> detect(const cv::Mat& frame);

  // The cleaned foreground mask of the last frame (255: object).
  const cv::Mat& mask() const { return foreground_; }

 private:
  // One connected component's box and area, gathered run by run.
  struct Component {
    int left, top, right, bottom;  // right and bottom inclusive
    int area;
  };

  // Opens or closes the mask with `kernel`, which reaches `reach` pixels
  // from its centre, over the part where the result can be set, given the
  // bounds `set` of what is set now; returns the bounds of what is set after.
  cv::Rect filter_where_set(int operation, const cv::Mat& kernel, int reach, cv::Rect set);
  // Fills components_ from `part` of the mask and its labels_ (`count` of
  // them, 0 the background).
  void gather_components(const cv::Mat& part, int count);

  cv::Ptr<cv::BackgroundSubtractorMOG2> model_;
  int history_;
  int warmup_frames_;
  int frames_ = 0;
  cv::Mat specks_kernel_;
  cv::Mat holes_kernel_;
  int holes_reach_;  // pixels from the holes kernel's centre to its edge
  int min_area_;
  cv::Mat raw_;
  cv::Mat foreground_;
  cv::Mat labels_;
  std::vector<Component> components_;  // by label
};

}  // namespace video_scene_sim

#endif  // VIDEO_SCENE_SIM_VIDEO_MOTION_DETECTOR_H

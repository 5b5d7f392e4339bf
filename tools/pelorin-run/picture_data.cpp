#include "picture_data.h"

#include <utility>

namespace pelorin_run {

void PictureData::add_speeds(double seconds, std::vector<float> speeds) {
  if (samples_.size() >= kMaxSamples) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < samples_.size(); i += 2) {
      samples_[kept++] = std::move(samples_[i]);
    }
    samples_.resize(kept);
  }
  samples_.push_back(SpeedSample{seconds, std::move(speeds)});
}

void PictureData::set_boxes(std::vector<std::array<float, 4>> boxes) {
  boxes_ = std::move(boxes);
}

}  // namespace pelorin_run

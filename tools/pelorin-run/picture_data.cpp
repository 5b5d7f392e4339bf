#include "picture_data.h"

#include <utility>

namespace pelorin_run {

PictureData::PictureData(std::size_t budget_bytes) : budget_bytes_(budget_bytes) {}

std::size_t PictureData::held_bytes() const {
  return samples_.size() * sizeof(SpeedSample) + speed_bytes_;
}

void PictureData::add_speeds(double seconds, std::vector<float> speeds) {
  if (offered_++ % stride_ != 0) return;
  speeds.shrink_to_fit();
  speed_bytes_ += speeds.capacity() * sizeof(float);
  samples_.push_back(SpeedSample{seconds, std::move(speeds)});
  // One sample is kept whatever its size, so the plot is never empty.
  while (held_bytes() > budget_bytes_ && samples_.size() > 1) halve();
}

// The samples kept were offered at multiples of the stride; those at even
// multiples stay, which are the multiples of the doubled stride.
void PictureData::halve() {
  std::size_t kept = 0;
  speed_bytes_ = 0;
  for (std::size_t i = 0; i < samples_.size(); i += 2) {
    speed_bytes_ += samples_[i].speeds.capacity() * sizeof(float);
    samples_[kept++] = std::move(samples_[i]);
  }
  samples_.resize(kept);
  samples_.shrink_to_fit();
  stride_ *= 2;
}

void PictureData::set_boxes(std::vector<std::array<float, 4>> boxes) {
  boxes_ = std::move(boxes);
}

std::size_t PictureData::add_plot(std::string title) {
  plots_.push_back(PlotSeries{std::move(title), {}, 0, 1});
  return plots_.size() - 1;
}

void PictureData::add_plot_value(std::size_t plot, double seconds, double value) {
  PlotSeries& series = plots_.at(plot);
  if (series.offered++ % series.stride != 0) return;
  series.samples.push_back(PlotSample{seconds, value});
  if (series.samples.size() <= kMaxPlotSamples) return;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < series.samples.size(); i += 2) {
    series.samples[kept++] = series.samples[i];
  }
  series.samples.resize(kept);
  series.stride *= 2;
}

}  // namespace pelorin_run

// What the run published, kept for the picture drawn at its end.
#ifndef PELORIN_RUN_PICTURE_DATA_H
#define PELORIN_RUN_PICTURE_DATA_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace pelorin_run {

struct SpeedSample {
  // Seconds since the first publication of speeds.
  double seconds;
  std::vector<float> speeds;
};

struct PlotSample {
  // Seconds on the same axis as the speeds.
  double seconds;
  double value;
};

// One field plotted over time (--plot): its samples, thinned as the speeds'.
struct PlotSeries {
  // BLOCK.PORT.FIELD.
  std::string title;
  std::deque<PlotSample> samples;
  std::uint64_t offered = 0;
  // One sample in this many offered is kept.
  std::uint64_t stride = 1;
};

class PictureData {
 public:
  // A long run at many objects stays within this: the plot needs no more.
  static constexpr std::size_t kDefaultBudgetBytes = 4 * 1024 * 1024;

  explicit PictureData(std::size_t budget_bytes = kDefaultBudgetBytes);

  // Once the samples fill the budget, every other one is let go and from
  // then on only every other one offered is kept: the plot spans the whole
  // run at an even, halved time resolution.
  void add_speeds(double seconds, std::vector<float> speeds);
  void set_boxes(std::vector<std::array<float, 4>> boxes);
  // A plot of its own below the speeds; the result is its index.
  std::size_t add_plot(std::string title);
  // At most kMaxPlotSamples are kept in each plot, thinned as the speeds are.
  static constexpr std::size_t kMaxPlotSamples = 64 * 1024;
  void add_plot_value(std::size_t plot, double seconds, double value);

  const std::deque<SpeedSample>& samples() const { return samples_; }
  const std::vector<std::array<float, 4>>& boxes() const { return boxes_; }
  const std::vector<PlotSeries>& plots() const { return plots_; }
  // How many were offered in all, kept or not.
  std::uint64_t speeds_offered() const { return offered_; }
  // What the samples take in memory, as counted against the budget (their
  // own bytes; a deque adds little to them, unlike a vector's spare room).
  std::size_t held_bytes() const;

 private:
  void halve();

  std::size_t budget_bytes_;
  std::deque<SpeedSample> samples_;
  std::size_t speed_bytes_ = 0;
  // One sample in this many offered is kept.
  std::uint64_t stride_ = 1;
  std::uint64_t offered_ = 0;
  std::vector<std::array<float, 4>> boxes_;
  std::vector<PlotSeries> plots_;
};

}  // namespace pelorin_run

#endif  // PELORIN_RUN_PICTURE_DATA_H

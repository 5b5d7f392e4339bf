// What the run published, kept for the picture drawn at its end.
#ifndef PELORIN_RUN_PICTURE_DATA_H
#define PELORIN_RUN_PICTURE_DATA_H

#include <array>
#include <cstddef>
#include <vector>

namespace pelorin_run {

struct SpeedSample {
  // Seconds since the first publication of speeds.
  double seconds;
  std::vector<float> speeds;
};

class PictureData {
 public:
  void add_speeds(double seconds, std::vector<float> speeds);
  void set_boxes(std::vector<std::array<float, 4>> boxes);

  const std::vector<SpeedSample>& samples() const { return samples_; }
  const std::vector<std::array<float, 4>>& boxes() const { return boxes_; }

 private:
  // A long run keeps every other sample once this many are held, so the
  // plot still spans the whole run with bounded memory.
  static constexpr std::size_t kMaxSamples = 20000;

  std::vector<SpeedSample> samples_;
  std::vector<std::array<float, 4>> boxes_;
};

}  // namespace pelorin_run

#endif  // PELORIN_RUN_PICTURE_DATA_H

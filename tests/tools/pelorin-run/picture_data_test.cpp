#include "picture_data.h"

#include <cstddef>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

namespace pelorin_run {
namespace {

// A publication at 2048 objects: 8 KiB of speeds.
constexpr std::size_t kManyObjects = 2048;

TEST(PictureDataTest, AShortRunKeepsEverySample) {
  PictureData data;
  for (int i = 0; i < 100; ++i) data.add_speeds(i * 0.1, std::vector<float>(5, 1.0f));
  ASSERT_EQ(data.samples().size(), 100u);
  EXPECT_DOUBLE_EQ(data.samples().back().seconds, 9.9);
}

TEST(PictureDataTest, ALongRunAtManyObjectsStaysWithinFourMegabytes) {
  PictureData data;
  // 20 s at 500 publications a second.
  constexpr int kPublications = 10000;
  for (int i = 0; i < kPublications; ++i) {
    data.add_speeds(i * 0.002, std::vector<float>(kManyObjects, 1.0f));
    ASSERT_LE(data.held_bytes(), 4u * 1024 * 1024) << "after " << i;
  }
  // 4 MiB hold 510 such samples (8 KiB and 32 bytes each); halved when one
  // more comes, 256 to 510 stay.
  EXPECT_GE(data.samples().size(), 256u);
  // The plot still spans the run, from its first publication nearly to its last.
  EXPECT_EQ(data.samples().front().seconds, 0.0);
  EXPECT_GT(data.samples().back().seconds, 19.9);
}

TEST(PictureDataTest, TheTimeResolutionIsEvenOverTheWholeRun) {
  // Room for 8 samples of one speed each (32 bytes of sample, 4 of speed).
  PictureData data(8 * 36);
  for (int i = 0; i < 100; ++i) data.add_speeds(i, {1.0f});
  const auto& samples = data.samples();
  ASSERT_GE(samples.size(), 4u);
  const double step = samples[1].seconds - samples[0].seconds;
  EXPECT_EQ(step, 16.0);
  for (std::size_t i = 1; i < samples.size(); ++i) {
    EXPECT_EQ(samples[i].seconds - samples[i - 1].seconds, step) << "at " << i;
  }
  EXPECT_EQ(samples.front().seconds, 0.0);
  EXPECT_EQ(samples.back().seconds, 96.0);
}

TEST(PictureDataTest, ASampleLargerThanTheBudgetIsStillKept) {
  PictureData data(16);
  data.add_speeds(0.0, std::vector<float>(100, 1.0f));
  data.add_speeds(1.0, std::vector<float>(100, 2.0f));
  ASSERT_EQ(data.samples().size(), 1u);
  EXPECT_EQ(data.samples()[0].seconds, 0.0);
}

TEST(PictureDataTest, PlottedFieldsAreThinnedEvenlyOnceTheyFillTheirRoom) {
  PictureData data;
  const std::size_t other = data.add_plot("a.b.other");
  const std::size_t plot = data.add_plot("limit.exposure_limit.exposure_us");
  ASSERT_EQ(plot, 1u);
  const std::size_t offered = 3 * PictureData::kMaxPlotSamples;
  for (std::size_t i = 0; i < offered; ++i) {
    data.add_plot_value(plot, static_cast<double>(i), static_cast<double>(i) / 2);
    ASSERT_LE(data.plots()[plot].samples.size(), PictureData::kMaxPlotSamples) << "after " << i;
  }
  data.add_plot_value(other, 1.0, -3.0);
  const PlotSeries& series = data.plots()[plot];
  EXPECT_EQ(series.title, "limit.exposure_limit.exposure_us");
  EXPECT_EQ(series.offered, offered);
  const auto& samples = series.samples;
  ASSERT_GE(samples.size(), PictureData::kMaxPlotSamples / 2);
  EXPECT_EQ(samples.front().seconds, 0.0);
  for (std::size_t i = 1; i < samples.size(); ++i) {
    ASSERT_EQ(samples[i].seconds - samples[i - 1].seconds, 4.0) << "at " << i;
    ASSERT_EQ(samples[i].value, samples[i].seconds / 2);
  }
  EXPECT_GT(samples.back().seconds, static_cast<double>(offered) - 5);
  // Each plot is thinned on its own.
  ASSERT_EQ(data.plots()[other].samples.size(), 1u);
  EXPECT_EQ(data.plots()[other].samples[0].value, -3.0);
}

}  // namespace
}  // namespace pelorin_run

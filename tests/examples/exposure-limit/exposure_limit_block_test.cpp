/*
 * Checks the exposure limit first as plain arithmetic and then through the block. A table feeds
 * the result of fastest_speed into exposure_for, so both are tested as one chain. The block tests
 * then build a configuration from text, construct the block, hand a value to its in-port, process
 * it and read the out-port. A second table covers configurations that must make construction
 * throw.
 */
#include "exposure_limit_block.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pelorin/host.h"

namespace exposure_limit_block {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();
constexpr std::int32_t kMost = std::numeric_limits<std::int32_t>::max();

// The last two fields are expected results. The exposure is max_blur_px times 1,000,000 divided by
// the fastest speed, rounded down and capped at max_exposure_us: 2 px at 50 px/s gives exactly
// 40000 us.
struct RuleCase {
  const char* label;
  std::vector<float> speeds;
  std::int32_t max_blur_px;
  std::int32_t max_exposure_us;
  float fastest;
  std::uint32_t exposure_us;
};

class RuleTest : public ::testing::TestWithParam<RuleCase> {};

TEST_P(RuleTest, GivesTheFastestSpeedAndTheLongestExposureWithinTheBlur) {
  const RuleCase& c = GetParam();
  const float fastest = fastest_speed(c.speeds);
  // Exact comparison works because the expected result is one of the input floats or zero, and
  // -0.0f compares equal to 0.0f.
  EXPECT_EQ(fastest, c.fastest);
  EXPECT_EQ(exposure_for(fastest, c.max_blur_px, c.max_exposure_us), c.exposure_us);
}

// With no speed above zero there is nothing to divide by, and the longest exposure is expected; an
// infinite speed gives 0. The 1e-30f row has a quotient far above 32 bits, so the cap has to be
// applied before the conversion to an integer.
INSTANTIATE_TEST_SUITE_P(
    Cases, RuleTest,
    ::testing::Values(
        RuleCase{"NoObjects", {}, 2, 40000, 0.0f, 40000},
        RuleCase{"OnlyNaN", {kNaN, kNaN}, 2, 40000, 0.0f, 40000},
        RuleCase{"ZeroSpeeds", {0.0f, -0.0f}, 2, 40000, 0.0f, 40000},
        RuleCase{"NaNIgnored", {kNaN, 98.0f, 50.0f}, 2, 40000, 98.0f, 20408},  // 20408.16
        RuleCase{"QuotientBeyondTheLongest", {1.0f}, 2, 40000, 1.0f, 40000},
        RuleCase{"QuotientEqualToTheLongest", {50.0f}, 2, 40000, 50.0f, 40000},
        RuleCase{"RoundedDown", {3.0f}, 1, 1000000, 3.0f, 333333},
        // 0.1f is 0.100000001490116...: in double the quotient is just below
        // ten million, where float arithmetic would round it up to it.
        RuleCase{"InDoubleFromTheFloat", {0.1f}, 1, kMost, 0.1f, 9999999},
        RuleCase{"QuotientBeyond32Bits", {1e-30f}, kMost, kMost, 1e-30f,
                 static_cast<std::uint32_t>(kMost)},
        RuleCase{"InfiniteSpeed", {kInfinity, 5.0f}, 2, 40000, kInfinity, 0}),
    [](const ::testing::TestParamInfo<RuleCase>& info) { return std::string(info.param.label); });

// An argument that is empty leaves its key unset, which is how the failure table produces a
// missing key.
Pelorin::BlockConfiguration configuration(const std::string& blur, const std::string& exposure) {
  Pelorin::BlockConfiguration made;
  if (!blur.empty()) Pelorin::set_value(made, kMaxBlurKey, blur);
  if (!exposure.empty()) Pelorin::set_value(made, kMaxExposureKey, exposure);
  return made;
}

TEST(ExposureLimitBlockTest, RegistersItsTwoPortsByTheirNamesAndDatatypes) {
  const ExposureLimitBlock block("limit", configuration("2", "40000"));
  // ASSERT rather than EXPECT, because the lines below index element 0 and must not run on an
  // empty list.
  ASSERT_EQ(Pelorin::in_ports(block).size(), 1u);
  const auto* in = dynamic_cast<const Pelorin::InPortInternal*>(Pelorin::in_ports(block)[0]);
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(Pelorin::port_name(*in), "object_pixel_velocities");
  EXPECT_EQ(Pelorin::datatype_path(*in), "/prefix/well-known.vft/pixel_vel");
  ASSERT_EQ(Pelorin::out_ports(block).size(), 1u);
  EXPECT_EQ(Pelorin::port_name(*Pelorin::out_ports(block)[0]), "exposure_limit");
  EXPECT_EQ(Pelorin::datatype_path(*Pelorin::out_ports(block)[0]),
            "/prefix/well-known.fut/exposure_limit");
  // Constructing the block must not count as a publication.
  EXPECT_FALSE(Pelorin::out_ports(block)[0]->updated);
}

TEST(ExposureLimitBlockTest, PublishesOneLimitForEachPublicationReceived) {
  ExposureLimitBlock block("limit", configuration("2", "40000"));
  Pelorin::InPortProvider& in = *Pelorin::in_ports(block)[0];
  // The cast is unchecked; it holds because this block's single out-port carries an
  // exposure_limit.
  auto& out = *static_cast<Pelorin::OutPort<exposure_limit>*>(Pelorin::out_ports(block)[0]);
  // Nothing received: nothing published.
  block.process();
  EXPECT_FALSE(out.updated);

  const pixel_vel speeds{{12.5f, kNaN, 98.0f}, 1798187117516845ull};
  // The const_cast only satisfies the field's type. The object itself is const, so nothing may
  // write through this pointer, and it has to live until process() has read it.
  in.value_ptr = const_cast<pixel_vel*>(&speeds);
  // The order follows a host's step: the publication is marked pending, latched, processed, and
  // the in-port is reset afterwards.
  Pelorin::mark_pending(in);
  Pelorin::latch(in);
  block.process();
  in.reset(false);
  ASSERT_TRUE(out.updated);
  // The pointer must lead to the port's own storage, not to a local of process() that would be
  // gone by now.
  ASSERT_EQ(out.value_ptr, &out.value);
  EXPECT_EQ(out.value.fastest_px_s, 98.0f);
  // The NaN is skipped and 98 is the largest speed left: 2,000,000 / 98 is 20408.16, cut to 20408.
  EXPECT_EQ(out.value.exposure_us, 20408u);
  EXPECT_EQ(out.value.timestamp, 1798187117516845ull);
}

struct BadConfiguration {
  const char* label;
  std::string blur;
  std::string exposure;
  std::string what;
};

class BadConfigurationTest : public ::testing::TestWithParam<BadConfiguration> {};

TEST_P(BadConfigurationTest, FailsTheConstructionNamingTheKey) {
  const BadConfiguration& c = GetParam();
  try {
    ExposureLimitBlock block("limit", configuration(c.blur, c.exposure));
    // Reached only if construction succeeded. An exception of another type is not caught below and
    // fails the test as well.
    FAIL() << "made";
  } catch (const std::invalid_argument& e) {
    EXPECT_EQ(std::string(e.what()), c.what);
  }
}

// Each row spoils one key and keeps the other valid, so the expected message has one possible
// cause.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadConfigurationTest,
    ::testing::Values(
        BadConfiguration{"MissingBlur", "", "40000",
                         "configuration key \"max_blur_px\" is missing"},
        BadConfiguration{"MissingExposure", "2", "",
                         "configuration key \"max_exposure_us\" is missing"},
        BadConfiguration{"Malformed", "two", "40000",
                         "configuration key \"max_blur_px\": \"two\" is not a decimal 32-bit "
                         "integer"},
        BadConfiguration{"Zero", "0", "40000",
                         "configuration key \"max_blur_px\": 0 is not at least 1"},
        BadConfiguration{"Negative", "2", "-1",
                         "configuration key \"max_exposure_us\": -1 is not at least 1"}),
    [](const ::testing::TestParamInfo<BadConfiguration>& info) {
      // The label becomes part of the test's name, so it must be unique in the table and hold only
      // letters, digits or underscores.
      return std::string(info.param.label);
    });

}  // namespace
}  // namespace exposure_limit_block

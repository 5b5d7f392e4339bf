#include "json_format.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace pelorin_run {
namespace {

std::string json_float(float value) {
  std::string out;
  append_json_float(out, value);
  return out;
}

TEST(JsonFormatTest, FloatsUseTheirShortestForm) {
  EXPECT_EQ(json_float(200.0f), "200");
  EXPECT_EQ(json_float(0.1f), "0.1");
  EXPECT_EQ(json_float(-0.5f), "-0.5");
  // Eight digits are needed here: 0.3333333 would read back as a neighbouring float.
  EXPECT_EQ(json_float(1.0f / 3.0f), "0.33333334");
  EXPECT_EQ(json_float(std::numeric_limits<float>::denorm_min()), "1e-45");
}

float from_bits(std::uint32_t bits) {
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// What the writer is to give: std::to_chars's shortest text, or null.
std::string expected_text(float value) {
  if (!std::isfinite(value)) return "null";
  char text[32];
  return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

// The bit patterns where a float's text is hardest to get right: zeros of
// both signs, subnormals, the ends of the normal range, the integers past
// which floats are no longer exact, and the powers of ten a float can hold;
// non-finite ones too, which are to be null.
std::vector<float> edge_floats() {
  std::vector<float> values;
  for (const std::uint32_t bits :
       {0x00000000u, 0x80000000u,              // 0 and -0
        0x00000001u, 0x00000002u, 0x00000003u,  // the least subnormals
        0x000fffffu, 0x00400000u, 0x007ffffeu, 0x007fffffu,  // further ones
        0x00800000u, 0x00800001u,               // the least normals
        0x7f7ffffeu, 0x7f7fffffu, 0xff7fffffu,  // the largest finite ones
        0x4b7fffffu, 0x4b800000u, 0x4b800001u,  // around 2^24
        0x7f800000u, 0xff800000u,               // the infinities
        0x7fc00000u, 0xffc00000u, 0x7f800001u, 0x7fffffffu}) {  // NaNs
    values.push_back(from_bits(bits));
    values.push_back(-from_bits(bits));
  }
  for (int exponent = -45; exponent <= 38; ++exponent) {
    const float power = std::pow(10.0f, static_cast<float>(exponent));
    for (const float value : {power, std::nextafter(power, 0.0f),
                              std::nextafter(power, std::numeric_limits<float>::max())}) {
      values.push_back(value);
      values.push_back(-value);
    }
  }
  return values;
}

// The floats of the sample video's scenes (the recording the video tests
// replay), as a block publishes them for 640 x 480 frames: each object's
// four box values, and its pixel speed from its fixed-point velocity.
std::vector<float> sample_video_floats() {
  std::ifstream recording(std::string(VESK_RECORD_TEST_DATA) + "/pedestrians.jsonl");
  EXPECT_TRUE(recording.is_open());
  std::vector<float> values;
  std::string line;
  while (std::getline(recording, line)) {
    const nlohmann::json scene = nlohmann::json::parse(line);
    if (!scene.contains("objects")) continue;
    const double scale = std::ldexp(1.0, -scene.at("frac").get<int>());
    for (const auto& object : scene.at("objects")) {
      for (const auto& value : object.at("box")) values.push_back(value.get<float>());
      const auto vx = static_cast<float>(640 * object.at("velocity")[0].get<double>() * scale * 0.5);
      const auto vy = static_cast<float>(480 * object.at("velocity")[1].get<double>() * scale * 0.5);
      values.push_back(vx);
      values.push_back(static_cast<float>(std::sqrt(double{vx} * vx + double{vy} * vy)));
    }
  }
  return values;
}

// Each float alone, all of them as one array, and as rows of four: the text
// the three writers give against std::to_chars's, on the edge bit patterns
// and on the sample video's values.
TEST(JsonFormatTest, FloatsAreWrittenAsToCharsWritesThem) {
  for (const auto& [what, values] : {std::pair{"edge bit patterns", edge_floats()},
                                     std::pair{"sample video", sample_video_floats()}}) {
    SCOPED_TRACE(what);
    ASSERT_GT(values.size(), 100u);
    std::string expected_array;
    for (std::size_t i = 0; i < values.size(); ++i) {
      std::uint32_t bits;
      std::memcpy(&bits, &values[i], sizeof bits);
      ASSERT_EQ(json_float(values[i]), expected_text(values[i])) << "bits " << std::hex << bits;
      expected_array += (i > 0 ? "," : "") + expected_text(values[i]);
    }
    std::string array = "kept ";
    append_json_floats(array, values.data(), values.size());
    EXPECT_EQ(array, "kept " + expected_array);

    std::vector<std::array<float, 4>> rows(values.size() / 4);
    std::memcpy(rows.data(), values.data(), rows.size() * sizeof rows[0]);
    std::string expected_rows;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      expected_rows += i > 0 ? ",[" : "[";
      for (std::size_t k = 0; k < 4; ++k) {
        expected_rows += (k > 0 ? "," : "") + expected_text(rows[i][k]);
      }
      expected_rows += "]";
    }
    std::string written_rows;
    append_json_float_rows(written_rows, rows.data(), rows.size());
    EXPECT_EQ(written_rows, expected_rows);
  }
}

TEST(JsonFormatTest, NonFiniteFloatsAreNull) {
  EXPECT_EQ(json_float(std::numeric_limits<float>::quiet_NaN()), "null");
  EXPECT_EQ(json_float(std::numeric_limits<float>::infinity()), "null");
  EXPECT_EQ(json_float(-std::numeric_limits<float>::infinity()), "null");
}

TEST(JsonFormatTest, EveryFiniteFloatReadsBackExactly) {
  // The fixed seed makes a failing value come up again on the next run.
  std::mt19937 random(12345);
  for (int i = 0; i < 200000; ++i) {
    const std::uint32_t bits = random();
    float value;
    std::memcpy(&value, &bits, sizeof value);
    if (!std::isfinite(value)) continue;
    const std::string text = json_float(value);
    const float back = std::strtof(text.c_str(), nullptr);
    // Compares bytes because == would accept 0.0 for -0.0.
    ASSERT_EQ(std::memcmp(&back, &value, sizeof value), 0) << text;
  }
}

TEST(JsonFormatTest, StringsEscapeQuotesBackslashesAndControlBytes) {
  std::string out;
  // The last two bytes are one UTF-8 character and pass through unchanged, while 0x7f is escaped
  // like a control byte.
  append_json_string(out, "a\"b\\c\nd\x01\x7f\xc3\xa9");
  EXPECT_EQ(out, "\"a\\\"b\\\\c\\nd\\u0001\\u007f\xc3\xa9\"");
}

}  // namespace
}  // namespace pelorin_run

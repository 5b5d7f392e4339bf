/*
 * Checks that a struct declared field by field gets the compiler's own layout, that its memory is
 * written as JSON through that layout, and that a graph file can declare such layouts. lay_out
 * turns the declared fields into offsets, a size and an alignment; append_declared_fields and
 * declared_value then read a plain struct by those offsets. parse_graph reaches the same
 * DeclaredLayout from a "datatypes" value, and the refusal cases compare the place its error
 * names.
 */
#include "declared_payload.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "graph_plan.h"
#include "mixed_payload.h"

namespace pelorin_run {
namespace {

using ::testing::StartsWith;

// Structs as a block of one's own declares them; the compiler's layout is
// what a declaration of the same fields must give.
struct Narrow {
  // Where uint32_t aligns to 4, b moves to offset 4 and c to 8, and padding at the end brings the
  // size to 12.
  std::uint8_t a;
  std::uint32_t b;
  std::uint8_t c;
};
using Mixed = pelorin_run_test::MixedPayload;
// An array aligns as one of its elements does: with int64_t aligned to 8, b starts at 2 right
// behind a, c at 8 and d at 24, and the size is 32.
struct Arrays {
  std::uint16_t a;
  std::uint8_t b[3];
  std::int64_t c[2];
  float d;
};
// The members end after 13 bytes; where double aligns to 8 the size is rounded up to 16, so that
// the next element of an array is aligned too.
struct TrailingPadding {
  double a;
  std::int32_t b;
  std::uint8_t c;
};
struct Longest {
  std::int8_t bytes[kMaxFieldLength];
  std::uint16_t after;
};

// offsets holds one entry for each of fields, in the same order. The label becomes part of the
// test's name, so it must be unique and hold only letters, digits and underscores.
struct LayoutCase {
  const char* label;
  std::vector<DeclaredField> fields;
  std::vector<std::size_t> offsets;
  std::size_t size;
  std::size_t align;
};

void PrintTo(const LayoutCase& c, std::ostream* out) { *out << c.label; }

DeclaredField array(const char* name, FieldType type, std::size_t length) {
  DeclaredField field{name, type};
  field.length = length;
  field.array = true;
  return field;
}

class LayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutTest, OffsetsSizeAndAlignmentAreTheCompilers) {
  const LayoutCase& c = GetParam();
  const DeclaredLayout layout = lay_out(c.fields);
  ASSERT_EQ(layout.fields.size(), c.offsets.size());
  for (std::size_t i = 0; i < c.offsets.size(); ++i) {
    EXPECT_EQ(layout.fields[i].offset, c.offsets[i]) << layout.fields[i].name;
  }
  EXPECT_EQ(layout.size, c.size);
  EXPECT_EQ(layout.align, c.align);
}

// The expected numbers come from offsetof, sizeof and alignof, so they follow the platform the
// test is built for. Nothing ties a field list to its struct but the order and types written here:
// a member changed in one must be changed in the other.
INSTANTIATE_TEST_SUITE_P(
    Structs, LayoutTest,
    ::testing::Values(
        LayoutCase{"NarrowAroundWide",
                   {{"a", FieldType::uint8}, {"b", FieldType::uint32}, {"c", FieldType::uint8}},
                   {offsetof(Narrow, a), offsetof(Narrow, b), offsetof(Narrow, c)},
                   sizeof(Narrow), alignof(Narrow)},
        LayoutCase{"EverySizeWithArrays",
                   {{"flag", FieldType::boolean}, {"small", FieldType::int8},
                    {"big", FieldType::uint64}, array("triple", FieldType::float32, 3),
                    array("pair", FieldType::int16, 2), {"ratio", FieldType::float64},
                    {"tail", FieldType::uint8}},
                   {offsetof(Mixed, flag), offsetof(Mixed, small), offsetof(Mixed, big),
                    offsetof(Mixed, triple), offsetof(Mixed, pair), offsetof(Mixed, ratio),
                    offsetof(Mixed, tail)},
                   sizeof(Mixed), alignof(Mixed)},
        LayoutCase{"ArraysAlignAsTheirElements",
                   {{"a", FieldType::uint16}, array("b", FieldType::uint8, 3),
                    array("c", FieldType::int64, 2), {"d", FieldType::float32}},
                   {offsetof(Arrays, a), offsetof(Arrays, b), offsetof(Arrays, c),
                    offsetof(Arrays, d)},
                   sizeof(Arrays), alignof(Arrays)},
        LayoutCase{"TrailingPaddingToTheWidestAlignment",
                   {{"a", FieldType::float64}, {"b", FieldType::int32}, {"c", FieldType::uint8}},
                   {offsetof(TrailingPadding, a), offsetof(TrailingPadding, b),
                    offsetof(TrailingPadding, c)},
                   sizeof(TrailingPadding), alignof(TrailingPadding)},
        LayoutCase{"TheLongestArray",
                   {array("bytes", FieldType::int8, kMaxFieldLength), {"after", FieldType::uint16}},
                   {offsetof(Longest, bytes), offsetof(Longest, after)},
                   sizeof(Longest), alignof(Longest)}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return info.param.label; });

TEST(DeclaredPayloadTest, FieldsAreWrittenInTheirOrderWithTheirValues) {
  const DeclaredLayout layout = lay_out(
      {{"flag", FieldType::boolean}, {"small", FieldType::int8}, {"big", FieldType::uint64},
       array("triple", FieldType::float32, 3), array("pair", FieldType::int16, 2),
       {"ratio", FieldType::float64}, {"tail", FieldType::uint8}});
  Mixed value{};
  value.flag = true;
  value.small = -128;
  // This value has no exact double; written by way of one it would come out as
  // 18446744073709551616.
  value.big = std::numeric_limits<std::uint64_t>::max();
  // The shortest text of this float is 0.1; widened to double first it would be
  // 0.10000000149011612. The NaN after it becomes null, as JSON has no number for it, and the
  // negative zero keeps its sign.
  value.triple[0] = 0.1f;
  value.triple[1] = std::numeric_limits<float>::quiet_NaN();
  value.triple[2] = -0.0f;
  value.pair[0] = -32768;
  value.pair[1] = 32767;
  value.ratio = 1.0 / 3.0;
  value.tail = 255;
  std::string line;
  append_declared_fields(line, layout, &value);
  EXPECT_EQ(line,
            ",\"flag\":true,\"small\":-128,\"big\":18446744073709551615,"
            "\"triple\":[0.1,null,-0],\"pair\":[-32768,32767],"
            "\"ratio\":0.3333333333333333,\"tail\":255");
  value.ratio = std::numeric_limits<double>::quiet_NaN();
  value.flag = false;
  // The function appends, so the first text has to go before StartsWith can see the second.
  line.clear();
  append_declared_fields(line, layout, &value);
  EXPECT_THAT(line, StartsWith(",\"flag\":false,"));
  EXPECT_THAT(line, ::testing::HasSubstr(",\"ratio\":null,"));
  // As a double the value rounds to 2^64, and the literal rounds to the same double, so the two
  // compare equal.
  EXPECT_EQ(declared_value(layout.fields[2], &value), 18446744073709551615.0);
  EXPECT_EQ(declared_value(layout.fields[1], &value), -128.0);
  // A single number can be plotted; fields[0] is a boolean and fields[3] an array, and neither
  // can.
  EXPECT_TRUE(plottable(layout.fields[1]));
  EXPECT_FALSE(plottable(layout.fields[0]));
  EXPECT_FALSE(plottable(layout.fields[3]));
}

// A graph file around a "datatypes" value.
std::string graph_with(const std::string& datatypes) {
  // The rest is a complete graph of one plug-in and one block, so a refusal comes from the
  // "datatypes" value alone.
  return R"({"plugins":["a.so"],"blocks":[{"name":"b","type":"T"}],"datatypes":)" + datatypes +
         "}";
}

TEST(DeclaredPayloadTest, AGraphFileDeclaresLayoutsInItsOrder) {
  const GraphPlan plan = parse_graph(
      graph_with(R"({"/prefix/acme.u/crowd_count":[{"name":"count","type":"uint32"},)"
                 R"({"name":"total","type":"uint32"},{"name":"timestamp","type":"uint64"}],)"
                 R"("/prefix/acme.u/a":[{"name":"v","type":"float","length":4096}]})"),
      "g.json", "/d");
  ASSERT_EQ(plan.datatypes.size(), 2u);
  // crowd_count sorts after a and yet comes first: the plan keeps the file's order, which a sorted
  // container on the way would lose.
  EXPECT_EQ(plan.datatypes[0].first, "/prefix/acme.u/crowd_count");
  const DeclaredLayout& crowd = plan.datatypes[0].second;
  ASSERT_EQ(crowd.fields.size(), 3u);
  EXPECT_EQ(crowd.fields[2].name, "timestamp");
  EXPECT_EQ(crowd.fields[2].offset, 8u);
  EXPECT_EQ(plan.datatypes[1].first, "/prefix/acme.u/a");
  EXPECT_EQ(plan.datatypes[1].second.size, 4096 * sizeof(float));
}

// place is the text expected between the file name and the reason, such as "datatypes" for a value
// that is not an object.
struct RefusalCase {
  const char* label;
  std::string datatypes;
  std::string place;
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.label; }

class DeclarationRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(DeclarationRefusalTest, NamesThePlace) {
  const RefusalCase& c = GetParam();
  try {
    parse_graph(graph_with(c.datatypes), "g.json", "/d");
    // Reached only when nothing was thrown; an exception of another type is not caught below and
    // fails the test as well.
    FAIL() << "accepted";
  } catch (const GraphFileError& e) {
    EXPECT_THAT(e.what(), StartsWith("g.json: " + c.place + ": "));
  }
}

// The JSON quotes are part of the text, so it serves both as a key in the file and inside the
// brackets of a place.
const char kPath[] = R"("/prefix/acme.u/crowd_count")";
const std::string kAt = std::string("datatypes[") + kPath + "]";
// The argument may be several fields joined by commas, as the case of the repeated name has it.
std::string one(const std::string& field) { return "{" + std::string(kPath) + ":[" + field + "]}"; }
const std::string kGood = R"({"name":"count","type":"uint32"})";

// A bad path or layout is placed at the path, a field that is no object at its index, and a bad,
// missing or unknown key at the index and the key. A repeated name is placed at the later field,
// [1]. The names block, port, cleared and datatype come with valid types, so the name alone is
// refused. A length must be a whole number from 1 to 4096; 1.5 is not rounded and "2" is not
// converted.
INSTANTIATE_TEST_SUITE_P(
    Mistakes, DeclarationRefusalTest,
    ::testing::Values(
        RefusalCase{"NotAnObject", "[]", "datatypes"},
        RefusalCase{"WellKnownPath", R"({"/prefix/well-known.vft/pixel_vel":[)" + kGood + "]}",
                    R"(datatypes["/prefix/well-known.vft/pixel_vel"])"},
        RefusalCase{"WellKnownText", R"({"/prefix/well-known.s/string_type":[)" + kGood + "]}",
                    R"(datatypes["/prefix/well-known.s/string_type"])"},
        RefusalCase{"LayoutNotAList", "{" + std::string(kPath) + ":{}}", kAt},
        RefusalCase{"NoField", "{" + std::string(kPath) + ":[]}", kAt},
        RefusalCase{"FieldNotAnObject", one("3"), kAt + "[0]"},
        RefusalCase{"UnknownKey", one(R"({"name":"c","type":"uint8","size":1})"), kAt + "[0].size"},
        RefusalCase{"MissingName", one(R"({"type":"uint8"})"), kAt + "[0].name"},
        RefusalCase{"EmptyName", one(R"({"name":"","type":"uint8"})"), kAt + "[0].name"},
        RefusalCase{"RepeatedName", one(kGood + "," + kGood), kAt + "[1].name"},
        RefusalCase{"NamedBlock", one(R"({"name":"block","type":"uint8"})"), kAt + "[0].name"},
        RefusalCase{"NamedPort", one(R"({"name":"port","type":"uint8"})"), kAt + "[0].name"},
        RefusalCase{"NamedCleared", one(R"({"name":"cleared","type":"bool"})"), kAt + "[0].name"},
        RefusalCase{"NamedDatatype", one(R"({"name":"datatype","type":"int8"})"),
                    kAt + "[0].name"},
        RefusalCase{"UnknownType", one(kGood + R"(,{"name":"x","type":"int128"})"),
                    kAt + "[1].type"},
        RefusalCase{"TypeNotAText", one(R"({"name":"x","type":8})"), kAt + "[0].type"},
        RefusalCase{"MissingType", one(R"({"name":"x"})"), kAt + "[0].type"},
        RefusalCase{"LengthZero", one(R"({"name":"x","type":"int8","length":0})"),
                    kAt + "[0].length"},
        RefusalCase{"LengthBeyondTheLongest", one(R"({"name":"x","type":"int8","length":4097})"),
                    kAt + "[0].length"},
        RefusalCase{"LengthNegative", one(R"({"name":"x","type":"int8","length":-1})"),
                    kAt + "[0].length"},
        RefusalCase{"LengthNotWhole", one(R"({"name":"x","type":"int8","length":1.5})"),
                    kAt + "[0].length"},
        RefusalCase{"LengthAText", one(R"({"name":"x","type":"int8","length":"2"})"),
                    kAt + "[0].length"}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return info.param.label; });

}  // namespace
}  // namespace pelorin_run

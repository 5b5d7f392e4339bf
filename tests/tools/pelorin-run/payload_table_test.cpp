/*
 * Checks how a PayloadTable turns a datatype path into a PayloadFormat, and how that format
 * appends a payload's fields to a log line as JSON members. A test builds a table, looks a format
 * up with find, which gives null for a path without a layout, and passes append a string, the raw
 * payload's address and a CallState. The CallState links appends: a timestamp written for one
 * payload can reach the next. The last test runs tables over a block's ports to find those they
 * cannot read.
 */
#include "payload_table.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "exposure_limit_payload.h"
#include "host_graph.h"
#include "vesk/payloads.h"
#include "pelorin/host.h"

namespace pelorin_run {
namespace {

using ::testing::ElementsAre;

TEST(PayloadTableTest, TheExampleBlocksPayloadIsReadByItsPinnedLayout) {
  const PayloadTable table;
  const PayloadFormat* format = table.find(exposure_limit_block::kExposureLimitDatatype);
  ASSERT_NE(format, nullptr);
  // The struct holds the timestamp last, yet the line and plot_fields give it first: log order is
  // not memory order. 73.5 is exact as a float, which lets the checks below compare with equality.
  const exposure_limit value{73.5f, 27397, 1798187117516845u};
  std::string line;
  CallState call;
  format->append(line, &value, call);
  EXPECT_EQ(line, ",\"timestamp\":1798187117516845,\"fastest_px_s\":73.5,\"exposure_us\":27397");
  EXPECT_THAT(format->plot_fields(), ElementsAre("timestamp", "fastest_px_s", "exposure_us"));
  EXPECT_EQ(format->plot_value(&value, "exposure_us"), 27397.0);
  EXPECT_EQ(format->plot_value(&value, "fastest_px_s"), 73.5);
}

TEST(PayloadTableTest, ATextIsWrittenEscapedAsTheLogEscapesIt) {
  const PayloadTable table;
  const PayloadFormat* format = table.find(vesk::kExposureDatatype);
  ASSERT_NE(format, nullptr);
  // The NUL is added as a single char because a C string literal would end the std::string there.
  // string_type carries its own length, so append must go on past that byte to the z.
  const std::string bytes = std::string("a \"q\" \\ \n\t\x01\x7f\xc3\xa9 ") + '\0' + "z";
  const string_type text{bytes.data(), static_cast<std::uint32_t>(bytes.size())};
  std::string line;
  CallState call;
  format->append(line, &text, call);
  EXPECT_EQ(line, ",\"text\":\"a \\\"q\\\" \\\\ \\n\\t\\u0001\\u007f\xc3\xa9 \\u0000z\"");
  // With size 0 the null pointer must not be read; the field is still written, as an empty text.
  const string_type empty{nullptr, 0};
  line.clear();
  format->append(line, &empty, call);
  EXPECT_EQ(line, ",\"text\":\"\"");
  EXPECT_TRUE(format->plot_fields().empty());
}

TEST(PayloadTableTest, TheBoxesCarryTheTimestampOfTheSpeedsOfTheSameCall) {
  const PayloadTable table;
  const PayloadFormat* speeds = table.find(vesk::kPixelVelDatatype);
  const PayloadFormat* boxes = table.find(vesk::kBoundingBoxDatatype);
  ASSERT_NE(speeds, nullptr);
  ASSERT_NE(boxes, nullptr);
  const std::array<float, 4> box{-0.5f, -0.5f, 1.0f, 1.0f};
  const bounding_box box_value{1, &box};
  std::string line;
  // A fresh CallState holds no speeds timestamp, so the boxes leave the field out rather than
  // write it as 0.
  CallState construction;
  boxes->append(line, &box_value, construction);
  EXPECT_EQ(line, ",\"count\":1,\"boxes\":[[-0.5,-0.5,1,1]]");
  const pixel_vel speed_value{{1.5f, 2.0f}, 42};
  // One state serves both appends, speeds first: that append leaves 42 in it, and the boxes, whose
  // struct has no timestamp, pick it up.
  CallState call;
  line.clear();
  speeds->append(line, &speed_value, call);
  EXPECT_EQ(line, ",\"timestamp\":42,\"values\":[1.5,2]");
  line.clear();
  boxes->append(line, &box_value, call);
  EXPECT_EQ(line, ",\"timestamp\":42,\"count\":1,\"boxes\":[[-0.5,-0.5,1,1]]");
  EXPECT_EQ(speeds->picture_role(), PictureRole::speeds);
  EXPECT_EQ(boxes->picture_role(), PictureRole::boxes);
  // The timestamp comes from the CallState and the boxes are an array, which leaves count as the
  // one field to plot.
  EXPECT_THAT(boxes->plot_fields(), ElementsAre("count"));
}

TEST(PayloadTableTest, DeclaredDatatypesJoinTheWellKnownOnes) {
  for (const char* path : {vesk::kPixelVelDatatype, vesk::kBoundingBoxDatatype,
                           vesk::kExposureDatatype, exposure_limit_block::kExposureLimitDatatype}) {
    EXPECT_TRUE(PayloadTable::well_known(path)) << path;
  }
  EXPECT_FALSE(PayloadTable::well_known("/prefix/acme.u/crowd_count"));
  const PayloadTable without;
  EXPECT_EQ(without.find("/prefix/acme.u/crowd_count"), nullptr);
  // One uint32 field makes the payload a bare four-byte integer, so the address of count below
  // serves as the payload's.
  const PayloadTable table(
      {{"/prefix/acme.u/crowd_count", lay_out({{"count", FieldType::uint32}})}});
  const PayloadFormat* format = table.find("/prefix/acme.u/crowd_count");
  ASSERT_NE(format, nullptr);
  const std::uint32_t count = 7;
  std::string line;
  CallState call;
  format->append(line, &count, call);
  EXPECT_EQ(line, ",\"count\":7");
  EXPECT_EQ(format->picture_role(), PictureRole::none);
}

// Has one port of a datatype the default table lacks and one it knows, so a single expected note
// shows both that the first is reported and that the second is passed over.
class TwoPortBlock : public Pelorin::Block {
 public:
  TwoPortBlock(std::string name, const Pelorin::BlockConfiguration& configuration)
      : Pelorin::Block(std::move(name), configuration) {
    add_outport(std::make_unique<Pelorin::OutPortInternal>(
        "crowd_count", Pelorin::Datatype("/prefix/acme.u/crowd_count")));
    add_outport(std::make_unique<Pelorin::OutPortInternal>(
        "alarm", Pelorin::Datatype(vesk::kExposureDatatype)));
  }
};

TEST(PayloadTableTest, EachPortOfAnUnknownDatatypeGetsANoteSayingHowToDeclareIt) {
  std::vector<GraphBlock> blocks;
  blocks.push_back(GraphBlock{"crowd", "CrowdBlock",
                              std::make_unique<TwoPortBlock>("crowd", Pelorin::BlockConfiguration{})});
  EXPECT_THAT(undeclared_port_notes(blocks, PayloadTable{}),
              ElementsAre("block \"crowd\" port \"crowd_count\" publishes "
                          "/prefix/acme.u/crowd_count, a datatype pelorin-run does not know: "
                          "its lines name the datatype and carry no values; declare its layout "
                          "in the graph file's \"datatypes\" key, as {\"datatypes\":{"
                          "\"/prefix/acme.u/crowd_count\":[{\"name\":\"FIELD\",\"type\":"
                          "\"uint32\"},...]}}"));
  const PayloadTable declared(
      {{"/prefix/acme.u/crowd_count", lay_out({{"count", FieldType::uint32}})}});
  EXPECT_TRUE(undeclared_port_notes(blocks, declared).empty());
}

}  // namespace
}  // namespace pelorin_run

/*
 * Checks how a byte stream is cut back into length-prefixed frames, and the cap on a frame's size
 * when building and when reading. The tests append bytes to a reader and call next() until it
 * stops handing out frames; mid_frame() then tells whether a frame was left cut short. Most
 * streams come from make_frame(), while headers that are cut, or announce more than the cap, are
 * written out by hand.
 */
#include "video_scene_wire/frame_reader.h"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "video_scene_wire/frame.h"

namespace video_scene_wire {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Joins the frames end to end with nothing between them, so that only the length headers mark
// where one stops.
Bytes stream_of(const std::vector<Bytes>& payloads) {
  Bytes stream;
  for (const auto& p : payloads) {
    const Bytes frame = make_frame(p);
    stream.insert(stream.end(), frame.begin(), frame.end());
  }
  return stream;
}

// Feeds `stream` in pieces of `piece` bytes and collects every frame.
std::vector<Bytes> read_in_pieces(const Bytes& stream, std::size_t piece, FrameReader& reader) {
  std::vector<Bytes> frames;
  for (std::size_t at = 0; at < stream.size(); at += piece) {
    reader.append(stream.data() + at, std::min(piece, stream.size() - at));
    FrameReader::View view;
    // One piece can complete several frames, so the reader is drained before more is appended. The
    // view is only a pointer and a size, hence the copy.
    while (reader.next(view) == FrameReader::Result::kFrame) {
      frames.emplace_back(view.data, view.data + view.size);
    }
  }
  return frames;
}

class PieceSizes : public ::testing::TestWithParam<std::size_t> {};

TEST_P(PieceSizes, FramesComeApartWhateverThePieces) {
  const std::vector<Bytes> payloads = {{1, 2, 3}, {}, Bytes(1000, 0xab), {9}};
  FrameReader reader;
  EXPECT_EQ(read_in_pieces(stream_of(payloads), GetParam(), reader), payloads);
  // The stream ends on a frame boundary, so nothing may be left over.
  EXPECT_FALSE(reader.mid_frame());
}

// Sizes 1 to 3 cut inside the four-byte header, 4 ends with it and 5 takes one payload byte along.
// The stream is 1020 bytes, 16 of headers and 1004 of payload, so 4096 delivers it all at once.
INSTANTIATE_TEST_SUITE_P(Pieces, PieceSizes, ::testing::Values(1, 2, 3, 4, 5, 7, 64, 4096));

TEST(FrameReader, LengthIsLittleEndian) {
  FrameReader reader;
  const Bytes stream = {3, 0, 0, 0, 'a', 'b', 'c'};
  reader.append(stream.data(), stream.size());
  FrameReader::View view;
  ASSERT_EQ(reader.next(view), FrameReader::Result::kFrame);
  EXPECT_EQ(Bytes(view.data, view.data + view.size), (Bytes{'a', 'b', 'c'}));
}

TEST(FrameReader, CutFrameIsSeenAsMidFrame) {
  // The cuts fall inside the header, right after it, and two bytes into a payload of five. All
  // three must count as unfinished, since a connection closing there has lost a frame.
  for (const Bytes& partial : {Bytes{5}, Bytes{5, 0, 0, 0}, Bytes{5, 0, 0, 0, 1, 2}}) {
    FrameReader reader;
    reader.append(partial.data(), partial.size());
    FrameReader::View view;
    EXPECT_EQ(reader.next(view), FrameReader::Result::kNeedMore);
    EXPECT_TRUE(reader.mid_frame());
  }
}

TEST(FrameReader, OversizedHeaderIsReportedAtOnceAndStays) {
  FrameReader reader(16);
  const Bytes header = {17, 0, 0, 0};
  reader.append(header.data(), header.size());
  FrameReader::View view;
  EXPECT_EQ(reader.next(view), FrameReader::Result::kOversized);
  // Supplies the 17 bytes the header announced. The reader must not take the frame as complete
  // now, nor look for a new header among them: the refusal is final.
  reader.append(Bytes(17).data(), 17);
  EXPECT_EQ(reader.next(view), FrameReader::Result::kOversized);
}

TEST(FrameReader, CapIsInclusive) {
  // A payload of exactly four bytes under a cap of four.
  FrameReader reader(4);
  const Bytes stream = stream_of({{1, 2, 3, 4}});
  reader.append(stream.data(), stream.size());
  FrameReader::View view;
  EXPECT_EQ(reader.next(view), FrameReader::Result::kFrame);
  EXPECT_EQ(view.size, 4u);
}

// The reader's two checks at their edges: a frame is handed out only once
// every byte its header announces is there, and a header above the cap
// (the default one included) is refused before anything is awaited.
TEST(FrameReader, EachCheckAtItsLastPassAndFirstStop) {
  using Result = FrameReader::Result;
  // Builds the header by hand because make_frame() throws above the cap; header(5) is {5, 0, 0,
  // 0}.
  const auto header = [](std::uint32_t length) {
    return Bytes{static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8),
                 static_cast<std::uint8_t>(length >> 16), static_cast<std::uint8_t>(length >> 24)};
  };
  // Takes the payload size apart from the announced length, so the two can disagree: header(5)
  // with 4 gives eight bytes, one short.
  const auto with_payload = [](Bytes bytes, std::size_t size) {
    bytes.resize(bytes.size() + size, 0xab);
    return bytes;
  };
  // The rows come in pairs around each limit. The largest length also guards the arithmetic:
  // adding the header's 4 to 0xffffffff in 32 bits would wrap to 3 and look small.
  const struct {
    const char* name;
    std::uint32_t cap;
    Bytes stream;
    Result result;
    std::size_t size;  // of the frame handed out
  } cases[] = {
      {"three bytes of a header", 16, Bytes{0, 0, 0}, Result::kNeedMore, 0},
      {"a header and no payload yet", 16, header(5), Result::kNeedMore, 0},
      {"one payload byte short", 16, with_payload(header(5), 4), Result::kNeedMore, 0},
      {"the whole payload", 16, with_payload(header(5), 5), Result::kFrame, 5},
      {"an empty payload", 16, header(0), Result::kFrame, 0},
      {"an empty payload under a cap of 0", 0, header(0), Result::kFrame, 0},
      {"one byte above a cap of 0", 0, header(1), Result::kOversized, 0},
      {"the default cap, announced", kMaxFramePayload, header(kMaxFramePayload),
       Result::kNeedMore, 0},
      {"one byte above the default cap", kMaxFramePayload, header(kMaxFramePayload + 1),
       Result::kOversized, 0},
      {"the largest length", kMaxFramePayload, header(0xffffffffu), Result::kOversized, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FrameReader reader(c.cap);
    reader.append(c.stream.data(), c.stream.size());
    FrameReader::View view;
    ASSERT_EQ(reader.next(view), c.result);
    if (c.result == Result::kFrame) {
      // Compares content as well as size, so a view starting inside the header would fail.
      EXPECT_EQ(Bytes(view.data, view.data + view.size), Bytes(c.size, 0xab));
      EXPECT_FALSE(reader.mid_frame());
    }
  }
  // The default reader has the default cap.
  FrameReader reader;
  const Bytes above = header(kMaxFramePayload + 1);
  reader.append(above.data(), above.size());
  FrameReader::View view;
  EXPECT_EQ(reader.next(view), Result::kOversized);
}

TEST(Frame, PayloadAboveTheCapIsRefused) {
  const Bytes big(kMaxFramePayload + 1);
  EXPECT_THROW(make_frame(big), std::length_error);
  // The cap itself is still allowed, the same limit the reader applies, so what can be framed can
  // also be read by a default reader.
  EXPECT_EQ(make_frame(Bytes(kMaxFramePayload)).size(), kFrameHeaderSize + kMaxFramePayload);
}

}  // namespace
}  // namespace video_scene_wire

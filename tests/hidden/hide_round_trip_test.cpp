// Data hidden by the builder comes back through the viewer's reader, on
// carriers of one and many frames, and the picture the viewer paints stays
// the same wherever the colours fit.
#include <gtest/gtest.h>

#include <set>

#include <cmath>
#include <random>
#include <string>

#include "gif/gif_image.h"
#include "hidden/fish_image.h"
#include "tests/hidden/hidden_fixtures.h"
#include "tools/lib/hidden_inspect.h"
#include "tools/lib/hidden_writer.h"
#include "tools/lib/render_compare.h"

using namespace pellux;

using namespace hidden_test;
using hidden_writer::HideInGif;
using hidden_writer::HideOptions;
using hidden_writer::HideReport;

namespace {

// The lowest bit of the control extension's flags says that the transparent index counts. The
// disposal method is added to it from bit 2 up.
constexpr uint8_t kTransparent = 0x01;

// Values run from 0 to values - 1, so a carrier can leave chosen indices free for transparent
// pixels. The seed fixes the sequence, which makes each run repeatable. values must not be 0, as
// it is the divisor.
std::vector<uint8_t> Noise(size_t count, int values, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(count);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random() % static_cast<uint32_t>(values));
  return bytes;
}

// Channels wrap at 256: entry 37 is red 259 - 256 = 3, green 255 - 111 = 144 and blue 481 - 256 =
// 225. The factor 7 is odd, so up to 256 entries differ in red at least, and two indices never
// share a colour by accident.
std::vector<Rgb> Rainbow(int count) {
  std::vector<Rgb> colors;
  for (int i = 0; i < count; ++i) colors.push_back(Rgb{uint8_t(i * 7), uint8_t(255 - i * 3), uint8_t(i * 13)});
  return colors;
}

struct Carrier {
  const char* name;
  std::vector<uint8_t> gif;
};

std::vector<Carrier> Carriers() {
  std::vector<Carrier> list;
  // Random blue and white dots is what an ordinary palette gave this one.
  list.push_back({"two colours", TGifBuilder()
                                     .Header()
                                     .ScreenWithColors(300, 150, {{0, 0, 255}, {255, 255, 255}})
                                     .Frame(0, 0, 300, 150, Noise(300 * 150, 2, 20), 2)
                                     .Trailer()
                                     .Take()});

  list.push_back({"one frame of 256 colours", OneFrameGif(80, 60, Noise(80 * 60, 256, 1))});

  // Transparent indices 5 and 7, each frame showing the one before through
  // its transparent pixels; frame 0 ends on 7 (frame 1's skip index), frame
  // 1 ends on 5 (frame 2 has no transparency). 7 is opaque in frame 0.
  std::vector<uint8_t> f0 = Noise(40 * 40, 12, 2), f1 = Noise(40 * 40, 12, 3), f2 = Noise(40 * 40, 12, 4);
  f0.back() = 7;
  f1.back() = 5;
  list.push_back({"three frames with transparency", TGifBuilder()
                                                       .Header()
                                                       .ScreenWithColors(40, 40, Rainbow(16))
                                                       .Loop(0)
                                                       .GraphicControl(kTransparent | (1 << 2), 10, 5)
                                                       .Frame(0, 0, 40, 40, f0, 4)
                                                       .GraphicControl(kTransparent | (1 << 2), 10, 7)
                                                       .Frame(0, 0, 40, 40, f1, 4)
                                                       .GraphicControl(2 << 2, 10, 0)
                                                       .Frame(4, 4, 30, 30, Noise(900, 12, 5), 4)
                                                       .Trailer()
                                                       .Take()});

  list.push_back({"last frame only a comment", TGifBuilder()
                                                   .Header()
                                                   .ScreenWithColors(60, 50, Grey(256))
                                                   .Frame(0, 0, 60, 50, Noise(60 * 50, 100, 5))
                                                   .Comment({"made by hand", "second line"})
                                                   .Trailer()
                                                   .Take()});

  list.push_back({"32-entry global table", TGifBuilder()
                                               .Header()
                                               .ScreenWithColors(70, 50, Rainbow(32))
                                               .Frame(0, 0, 70, 50, Noise(70 * 50, 32, 6), 5)
                                               .Trailer()
                                               .Take()});

  // Local tables of their own; the second frame takes no data and is left
  // as it was.
  list.push_back({"interlaced frames with local tables", TGifBuilder()
                                                             .Header()
                                                             .Screen(50, 61)
                                                             .GraphicControl(0, 5, 0)
                                                             .Frame(0, 0, 50, 61, Noise(50 * 61, 40, 7), 8, true,
                                                                    Rainbow(64))
                                                             .GraphicControl(kTransparent, 5, 3)
                                                             .Frame(0, 0, 20, 20, Noise(400, 200, 8), 8, true, Grey(256))
                                                             .Trailer()
                                                             .Take()});

  // Indices 4 to 7 lie beyond the 4-entry tables.
  list.push_back({"indices beyond the tables", TGifBuilder()
                                                  .Header()
                                                  .ScreenWithColors(60, 60, Rainbow(4))
                                                  .Frame(0, 0, 60, 60, Noise(3600, 8, 10), 3)
                                                  .Frame(0, 0, 30, 30, Noise(900, 8, 11), 3, false, Rainbow(4))
                                                  .Trailer()
                                                  .Take()});

  // The viewer's reader gives it a global table of white.
  list.push_back({"no colour table at all", TGifBuilder()
                                               .Header()
                                               .Screen(50, 60)
                                               .Frame(0, 0, 50, 60, Noise(3000, 16, 12), 4)
                                               .Trailer()
                                               .Take()});

  list.push_back({"4 colours, code size 2, frames at an offset", TGifBuilder()
                                                                     .Header("GIF87a")
                                                                     .ScreenWithColors(90, 90, Grey(4))
                                                                     .Frame(10, 20, 40, 40, Noise(1600, 4, 8), 2)
                                                                     .Frame(5, 5, 30, 40, Noise(1200, 4, 9), 2)
                                                                     .Trailer()
                                                                     .Take()});
  return list;
}

std::vector<uint8_t> ReadBackFrom(TFishImage& fish, const std::vector<uint8_t>& gif, TFishHeader* header) {
  TBytesStream stream(gif);
  fish.LoadCarrier(stream);
  EXPECT_TRUE(fish.HasPayload());
  if (header) *header = fish.HiddenHeader();
  TMemoryStream extracted;
  fish.ExtractPayload(&extracted);
  return extracted.Bytes();
}

// Read as the builder's checks read it, and as the viewer does, from a
// picture whose frames stay encoded: both give the same bytes, and the
// viewer's picture keeps no frame decoded afterwards.
std::vector<uint8_t> ReadBack(const std::vector<uint8_t>& gif, TFishHeader* header = nullptr) {
  TFishImage fish;
  const std::vector<uint8_t> data = ReadBackFrom(fish, gif, header);

  TGIFImage shown;
  // Set before the load in ReadBackFrom, so that the frames are already kept encoded when the
  // picture is read.
  shown.CompactFrames = true;
  TFishImage viewerFish;
  viewerFish.SetCarrier(&shown);
  // The header was checked through the first fish, so here the bytes alone are compared.
  EXPECT_EQ(ReadBackFrom(viewerFish, gif, nullptr), data);
  // The first frame waits decoded for its first paint.
  if (shown.Frames().Count() > 0) shown.Frames().SubImages(0)->ReleaseKeptPixels();
  // Frame 0 is part of this loop too, and passes because its kept pixels were released just above.
  // A frame that the extraction decoded and did not drop shows up here.
  for (int i = 0; i < shown.Frames().Count(); ++i)
    EXPECT_EQ(shown.Frames().SubImages(i)->PixelData(), nullptr) << "frame " << i << " left decoded";
  // The picture is a local of this function, so the fish gives it up before both go out of scope.
  viewerFish.ReleaseCarrier();
  return data;
}

// Copies the half-open range from `from` up to but not including `to`. Nothing is checked: from
// must not exceed to, and to must not exceed the size.
std::vector<uint8_t> piece(const std::vector<uint8_t>& bytes, size_t from, size_t to) {
  return std::vector<uint8_t>(bytes.begin() + static_cast<ptrdiff_t>(from), bytes.begin() + static_cast<ptrdiff_t>(to));
}

// The part has to lie within a single note, as notes are searched one at a time and not joined.
bool Mentions(const HideReport& report, const std::string& part) {
  for (const std::string& note : report.notes)
    if (note.find(part) != std::string::npos) return true;
  return false;
}

// The parameter is the number of bits per sample.
class HideRoundTrip : public testing::TestWithParam<int> {};

TEST_P(HideRoundTrip, DataReadsBackAndThePictureLooksTheSameWhereItsColoursFit) {
  const int bits = GetParam();
  for (const Carrier& carrier : Carriers()) {
    SCOPED_TRACE(carrier.name);
    const int64_t room = hidden_writer::HiddenRoom(carrier.gif, bits);
    ASSERT_GT(room, 20);
    // Takes the whole room up to 300 bytes. At 1 bit the 70 x 50 carrier has (3500 - 1 - 2352) / 8
    // = 143 bytes and is filled, while the 80 x 60 one has 305 and gets 300.
    const std::vector<uint8_t> data = Noise(static_cast<size_t>(std::min<int64_t>(room, 300)), 256, 40 + bits);
    HideOptions options;
    options.bitsPerSample = bits;
    HideReport report;
    const std::vector<uint8_t> out = HideInGif(carrier.gif, data, options, &report);

    TFishHeader header;
    EXPECT_EQ(ReadBack(out, &header), data);
    // Package kind 2 and flags 1 are what the builder writes when the options leave them alone.
    EXPECT_EQ(header.PackageKind, 2);
    EXPECT_EQ(header.Flags, 1);
    // The header keeps the bit count in the upper half of the byte, so 2 bits read as 0x20.
    EXPECT_EQ(header.SampleBits, bits << 4);
    EXPECT_EQ(report.bitsPerSample, bits);

    const auto frames = render_compare::CompareRenders(carrier.gif, out);
    ASSERT_FALSE(frames.empty());
    for (const auto& frame : frames) {
      // The report decides how strict the check is: without a reported change each painted frame
      // must match exactly, otherwise it must stay above a noise floor. A change the builder fails
      // to report therefore fails here.
      if (!report.pictureChanged) {
        EXPECT_EQ(frame.differing, 0) << "painted frame " << frame.sequence;
      } else {
        EXPECT_GT(frame.psnr, bits == 4 ? 14 : 20) << "painted frame " << frame.sequence;
      }
    }
    // This holds for these carriers, where lost colours are the one cause of a change. A
    // transparent pixel that turns opaque sets pictureChanged as well, so a carrier with that
    // effect would need a check of its own.
    EXPECT_EQ(Mentions(report, "reduced frame"), report.pictureChanged);
  }
}

INSTANTIATE_TEST_SUITE_P(Bits, HideRoundTrip, testing::Values(1, 2, 4));

TEST(HideRoundTrip, ColoursAreReducedOnlyWhenTheyDoNotFit) {
  const std::vector<Carrier> carriers = Carriers();
  // A table of 256 slots splits into 256 >> bits groups, one for each colour kept: 128, 64 or 16.
  // Carrier 5 shows it on both sides: the 40 colours of its frame 0 fit the 64 groups of 2 bits
  // and not the 16 of 4 bits. Its second frame has about 200 colours but a table of its own and no
  // data, so it does not count.
  struct Case {
    size_t carrier;
    int bits;
    bool reduced;
  } cases[] = {{0, 4, false}, {2, 4, false}, {4, 2, false}, {4, 4, true}, {1, 1, true}, {5, 2, false}, {5, 4, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(carriers[c.carrier].name) + " at " + std::to_string(c.bits));
    HideOptions options;
    options.bitsPerSample = c.bits;
    HideReport report;
    // The GIF itself is dropped, as the report is all that this test looks at.
    HideInGif(carriers[c.carrier].gif, Noise(20, 256, 3), options, &report);
    EXPECT_EQ(report.pictureChanged, c.reduced);
    EXPECT_EQ(Mentions(report, "reduced frame 0 from "), c.reduced);
  }
  // The 32 colours of frame 0 become the 16 that 4 bits leave.
  HideOptions options;
  options.bitsPerSample = 4;
  HideReport report;
  HideInGif(carriers[4].gif, Noise(20, 256, 3), options, &report);
  EXPECT_TRUE(Mentions(report, "reduced frame 0 from 32 to 16 colours")) << testing::PrintToString(report.notes);
}

std::vector<uint8_t> GreysFrom(int first, int count, size_t pixels) {
  std::vector<uint8_t> out(pixels);
  for (size_t i = 0; i < pixels; ++i) out[i] = static_cast<uint8_t>(first + static_cast<int>(i) % count);
  return out;
}

TEST(HideRoundTrip, FramesWhoseColoursDoNotFitTheSharedTableTogetherGetTablesOfTheirOwn) {
  // Frames of one global table of 256 greys, each showing a run of them; at
  // 1 bit the table holds 128 colours.
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> runs;  // first grey and count per frame
    int localTables;
    std::set<int> changed;
  } cases[] = {
      {"together they fit", {{0, 60}, {60, 60}, {30, 60}}, 0, {}},
      {"the second would overflow", {{0, 100}, {100, 100}, {50, 60}}, 1, {}},
      {"one crowded frame keeps the small ones exact", {{101, 1}, {0, 255}, {40, 20}}, 1, {1}},
      {"many crowded frames share, the small one moves out", {{0, 200}, {10, 4}, {20, 220}, {5, 230}}, 1, {0, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TGifBuilder builder;
    builder.Header().ScreenWithColors(60, 60, Grey(256));
    for (const auto& [first, count] : c.runs) builder.Frame(0, 0, 60, 60, GreysFrom(first, count, 60 * 60));
    const std::vector<uint8_t> gif = builder.Trailer().Take();
    HideOptions options;
    options.bitsPerSample = 1;
    HideReport report;
    const std::vector<uint8_t> data = Noise(40, 256, 19);
    const std::vector<uint8_t> out = HideInGif(gif, data, options, &report);
    EXPECT_EQ(ReadBack(out), data);
    EXPECT_EQ(report.localTablesAdded, c.localTables);
    EXPECT_EQ(report.changedFrames, c.changed) << testing::PrintToString(report.notes);
    EXPECT_EQ(report.sizeBefore, static_cast<int64_t>(gif.size()));
    EXPECT_EQ(report.sizeAfter, static_cast<int64_t>(out.size()));
    int locals = 0;
    for (const auto& image : hidden_writer::ScanGifLayout(out).images) locals += (image.flags & 0x80) != 0;
    EXPECT_EQ(locals, c.localTables);
    const auto frames = render_compare::CompareRenders(gif, out);
    ASSERT_EQ(frames.size(), c.runs.size());
    for (const auto& frame : frames)
      EXPECT_EQ(frame.differing == 0, !c.changed.count(frame.frameIndex)) << "frame " << frame.frameIndex;
  }
}

TEST(HideRoundTrip, OnlyTablesTransparentIndicesAndImageDataChange) {
  // Frame 0 of the interlaced carrier takes all the data; frame 1 has a
  // table of its own and stays byte for byte as it was.
  const std::vector<uint8_t> gif = Carriers()[5].gif;
  // With no options the builder picks the bits. At 1 bit the data ends at pixel 2352 + 320 = 2672,
  // within the 3050 of frame 0.
  const std::vector<uint8_t> out = HideInGif(gif, Noise(40, 256, 11));
  const auto in = hidden_writer::ScanGifLayout(gif);
  const auto re = hidden_writer::ScanGifLayout(out);
  ASSERT_EQ(re.images.size(), 2u);
  // Header, screen, the control extension but its transparent index, and
  // the descriptor of frame 0 up to its flags.
  const size_t index = in.images[0].controlOffsets.at(0) + 6;
  // Equal offsets show that nothing before the index grew or shrank, so the pieces below can be
  // compared position by position.
  ASSERT_EQ(re.images[0].controlOffsets.at(0) + 6, index);
  EXPECT_EQ(piece(out, 0, index), piece(gif, 0, index));
  // The flags are the tenth byte of a descriptor, so both pieces stop just before them. They are
  // left out because they also hold the size of the local table, which may change.
  EXPECT_EQ(piece(out, index + 1, re.images[0].descriptorOffset + 9),
            piece(gif, index + 1, in.images[0].descriptorOffset + 9));
  EXPECT_EQ(re.images[0].flags & 0x40, 0x40);  // still interlaced
  // Guards against a builder that changes nothing, which would pass the comparisons before this
  // one.
  EXPECT_NE(piece(out, re.images[0].descriptorOffset, re.images[0].dataEnd),
            piece(gif, in.images[0].descriptorOffset, in.images[0].dataEnd));
  // Each file is cut at its own end of frame 0, because newly encoded image data may differ in
  // length.
  EXPECT_EQ(piece(out, re.images[0].dataEnd, out.size()), piece(gif, in.images[0].dataEnd, gif.size()));
}

TEST(HideRoundTrip, GlobalTableFramesWithoutDataAreRemappedAndTheirTransparentIndicesRewritten) {
  // 40 bytes reach frame 1 of the three; frame 2 takes none, yet shares the
  // global table and must show its colours.
  const std::vector<uint8_t> gif = Carriers()[2].gif;
  // The header and the data take 2672 pixels. Frame 0 has 1600, so at least 1072 of frame 1 are
  // needed, and pixels that the reader skips add to that.
  const std::vector<uint8_t> out = HideInGif(gif, Noise(40, 256, 12));
  const auto in = hidden_writer::ScanGifLayout(gif);
  const auto re = hidden_writer::ScanGifLayout(out);
  ASSERT_EQ(re.images.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    // Offsets are taken from each file's own layout, since the frames before may have changed
    // length. Frame 2 must differ as well: it holds no data, but its old indices would point at
    // the wrong colours in the rebuilt table.
    EXPECT_NE(std::vector<uint8_t>(out.begin() + static_cast<ptrdiff_t>(re.images[i].dataOffset),
                                   out.begin() + static_cast<ptrdiff_t>(re.images[i].dataEnd)),
              std::vector<uint8_t>(gif.begin() + static_cast<ptrdiff_t>(in.images[i].dataOffset),
                                   gif.begin() + static_cast<ptrdiff_t>(in.images[i].dataEnd)));
    ASSERT_EQ(re.images[i].controlOffsets.size(), 1u);
    const size_t at = re.images[i].controlOffsets[0], was = in.images[i].controlOffsets[0];
    // Flags and delay kept; the transparent index moved with its colour.
    EXPECT_EQ(piece(out, at, at + 6), piece(gif, was, was + 6));
  }
  const size_t t0 = re.images[0].controlOffsets[0] + 6, t1 = re.images[1].controlOffsets[0] + 6;
  // The indices 5 and 7 are two different entries of one table, and have to stay apart after the
  // move.
  EXPECT_NE(out[t0], out[t1]);
  EXPECT_EQ(out[t0] % 2, 0);  // the first slot of its group at 1 bit
  for (const auto& frame : render_compare::CompareRenders(gif, out)) EXPECT_EQ(frame.differing, 0);
}

TEST(HideRoundTrip, OneFrameTransparentPixelsThatTakeDataBecomeBlack) {
  // Left half transparent: the reader skips nothing in a picture of one
  // frame, so those pixels carry data; on the viewer's black window the
  // picture looks the same, on a white one the count shows.
  std::vector<uint8_t> pixels = Noise(100 * 60, 6, 13);
  for (size_t i = 0; i < pixels.size(); ++i)
    if (i % 100 < 50) pixels[i] = 6;
  const auto gif = TGifBuilder()
                       .Header()
                       .ScreenWithColors(100, 60, Rainbow(8))
                       .GraphicControl(kTransparent, 0, 6)
                       .Frame(0, 0, 100, 60, pixels, 3)
                       .Trailer()
                       .Take();
  HideOptions options;
  options.bitsPerSample = 2;
  HideReport report;
  const std::vector<uint8_t> data = Noise(600, 256, 14);
  const std::vector<uint8_t> out = HideInGif(gif, data, options, &report);
  EXPECT_EQ(ReadBack(out), data);
  EXPECT_FALSE(report.pictureChanged);
  ASSERT_EQ(report.notes.size(), 1u) << testing::PrintToString(report.notes);

  for (const auto& frame : render_compare::CompareRenders(gif, out)) EXPECT_EQ(frame.differing, 0);
  render_player::Options white;
  white.background = 0xFFFFFF;
  const auto onWhite = render_compare::CompareRenders(gif, out, white);
  ASSERT_EQ(onWhite.size(), 1u);
  // The header's many zero bits leave transparent pixels as they were.
  EXPECT_GT(onWhite[0].differing, 500);
  EXPECT_EQ(report.notes[0], "frame 0: " + std::to_string(onWhite[0].differing) + " transparent pixels become black");
}

TEST(HideRoundTrip, LastPixelTransparentBeforeAFrameWithoutTransparencyIsReported) {
  // Frame 0's last pixel is transparent, but the reader tests it against
  // frame 1's skip index (none): it takes a sample.
  std::vector<uint8_t> f0 = Noise(60 * 40, 9, 15);
  f0.back() = 9;
  const auto gif = TGifBuilder()
                       .Header()
                       .ScreenWithColors(60, 80, Rainbow(16))
                       .GraphicControl(kTransparent, 10, 9)
                       .Frame(0, 0, 60, 40, f0, 4)
                       .GraphicControl(0, 10, 0)
                       .Frame(0, 40, 60, 40, Noise(60 * 40, 9, 16), 4)
                       .Trailer()
                       .Take();
  // 2352 header pixels and 16 data bytes at 1 bit fill frame 0 exactly;
  // the seeds decide the sample its last pixel takes, so try a few.
  int lost = 0, kept = 0;
  for (uint32_t seed = 0; seed < 8; ++seed) {
    HideOptions options;
    options.bitsPerSample = 1;
    HideReport report;
    const std::vector<uint8_t> data = Noise(6, 256, seed);
    const std::vector<uint8_t> out = HideInGif(gif, data, options, &report);
    EXPECT_EQ(ReadBack(out), data);
    const auto frames = render_compare::CompareRenders(gif, out);
    ASSERT_EQ(frames.size(), 2u);
    if (Mentions(report, "frame 0: 1 transparent pixel loses its transparency")) {
      ++lost;
      EXPECT_TRUE(report.pictureChanged);
      EXPECT_EQ(frames[0].differing, 1);
    } else {
      ++kept;
      EXPECT_EQ(frames[0].differing, 0);
    }
  }
  EXPECT_GT(lost, 0);
  EXPECT_GT(kept, 0);
}

TEST(HideRoundTrip, AutoChoosesTheFewestBitsThatHoldTheData) {
  const std::vector<uint8_t> gif = Carriers()[0].gif;  // 300 x 150, two colours
  const int64_t at1 = hidden_writer::HiddenRoom(gif, 1), at2 = hidden_writer::HiddenRoom(gif, 2),
                at4 = hidden_writer::HiddenRoom(gif, 4);
  // The division rounds down: 45000 - 1 - 2352 = 42647 pixels give 5330 bytes at 1 bit, 10661 at 2
  // and 21323 at 4.
  EXPECT_EQ(at1, (300 * 150 - 1 - hidden_writer::kHeaderPixels) / 8);
  EXPECT_EQ(at2, (300 * 150 - 1 - hidden_writer::kHeaderPixels) / 4);
  EXPECT_EQ(at4, (300 * 150 - 1 - hidden_writer::kHeaderPixels) / 2);
  // Each limit is tried with the last size that fits and with the first that does not, which moves
  // the choice to the next bit count.
  struct Case {
    int64_t size;
    int bits;
  } cases[] = {{1, 1}, {at1, 1}, {at1 + 1, 2}, {at2, 2}, {at2 + 1, 4}, {at4, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    HideReport report;
    const std::vector<uint8_t> data = Noise(static_cast<size_t>(c.size), 256, 17);
    // Empty options leave the choice of bits to the builder, and the report tells which it took.
    const std::vector<uint8_t> out = HideInGif(gif, data, {}, &report);
    EXPECT_EQ(report.bitsPerSample, c.bits);
    EXPECT_EQ(ReadBack(out), data);
  }
  try {
    // One byte past the largest room leaves no bit count to move on to, so the message names 4
    // bits.
    HideInGif(gif, Noise(static_cast<size_t>(at4 + 1), 256, 18));
    ADD_FAILURE() << "accepted more than the room at 4 bits";
  } catch (const hidden_writer::HideError& e) {
    EXPECT_NE(std::string(e.what()).find("room for " + std::to_string(at4) + " bytes at 4 bits"), std::string::npos)
        << e.what();
  }
}

TEST(HideRoundTrip, FullRoomFitsAndOneByteMoreIsRefused) {
  for (int bits : {1, 2, 4}) {
    SCOPED_TRACE(bits);
    // Here the room does not follow from the frame sizes alone, since transparent pixels that the
    // reader skips carry nothing. HiddenRoom and HideInGif must count them alike, or one of the
    // two checks below fails.
    const std::vector<uint8_t> gif = Carriers()[2].gif;
    const int64_t room = hidden_writer::HiddenRoom(gif, bits);
    HideOptions options;
    options.bitsPerSample = bits;
    const std::vector<uint8_t> data = Noise(static_cast<size_t>(room), 256, 12);
    EXPECT_EQ(ReadBack(HideInGif(gif, data, options)), data);

    const std::vector<uint8_t> tooMuch = Noise(static_cast<size_t>(room + 1), 256, 13);
    try {
      HideInGif(gif, tooMuch, options);
      ADD_FAILURE() << "accepted " << room + 1 << " bytes";
    } catch (const hidden_writer::HideError& e) {
      // The room named in the message has to be the figure HiddenRoom gave.
      EXPECT_NE(std::string(e.what()).find("room for " + std::to_string(room) + " bytes"), std::string::npos)
          << e.what();
    }
  }
}

TEST(HideRoundTrip, DataStartsBeyondFrame255) {
  // 320 frames of 8 pixels: the header ends in frame 294.
  TGifBuilder builder;
  builder.Header().ScreenWithColors(2, 4, Grey(256));
  for (int i = 0; i < 320; ++i) builder.Frame(0, 0, 2, 4, Noise(8, 256, 100 + static_cast<uint32_t>(i)));
  const std::vector<uint8_t> gif = builder.Trailer().Take();
  const std::vector<uint8_t> data = Noise(25, 256, 14);
  TBytesStream stream(HideInGif(gif, data));
  TFishImage fish;
  fish.LoadCarrier(stream);
  EXPECT_EQ(fish.DataStartFrame(), 295);
  TMemoryStream extracted;
  fish.ExtractPayload(&extracted);
  EXPECT_EQ(extracted.Bytes(), data);
}

TEST(HideRoundTrip, HeaderOptionsAndTheInspectSummary) {
  HideOptions options;
  options.bitsPerSample = 2;
  // Neither value is the builder's default, so finding them in the summary shows that they came
  // from the options.
  options.packageKind = 1;
  options.flags = 0x80;
  const std::vector<uint8_t> out = HideInGif(Carriers()[1].gif, Noise(10, 256, 15), options);
  const auto summary = hidden_writer::DescribeHiddenHeader(out);
  // Fatal on purpose: the lines below read through the optional, which must hold a value by then.
  ASSERT_TRUE(summary.has_value());
  EXPECT_EQ(summary->packageKind, 1);
  EXPECT_EQ(summary->flags, 0x80);
  EXPECT_EQ(summary->dataLength, 10);
  EXPECT_EQ(summary->bitsPerSample, 2);
  EXPECT_EQ(summary->sampleBits, 0x20);

  // A GIF with nothing hidden, bytes that are no GIF and empty input are all answered with no
  // value, not with an exception.
  EXPECT_FALSE(hidden_writer::DescribeHiddenHeader(Carriers()[1].gif).has_value());
  EXPECT_FALSE(hidden_writer::DescribeHiddenHeader({'n', 'o', 'p', 'e'}).has_value());
  EXPECT_FALSE(hidden_writer::DescribeHiddenHeader({}).has_value());
}

}  // namespace

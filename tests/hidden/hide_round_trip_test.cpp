// Data hidden by the builder comes back through the viewer's reader, on
// carriers of one and many frames, and the carrier changes only where it must.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "gif/gif_extension_blocks.h"
#include "gif/gif_image.h"
#include "hidden/fish_image.h"
#include "tests/hidden/hidden_fixtures.h"
#include "tools/lib/hidden_inspect.h"
#include "tools/lib/hidden_writer.h"

using namespace pellux;

using namespace hidden_test;
using hidden_writer::HideInGif;
using hidden_writer::HideOptions;

namespace {

constexpr uint8_t kTransparent = 0x01;

std::vector<uint8_t> Noise(size_t count, int values, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(count);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random() % static_cast<uint32_t>(values));
  return bytes;
}

struct Carrier {
  const char* name;
  std::vector<uint8_t> gif;
};

std::vector<Carrier> Carriers() {
  std::vector<Carrier> list;
  list.push_back({"one frame", OneFrameGif(80, 60, Noise(80 * 60, 256, 1))});

  // Transparent indices 5 and 7 are passed over; frame 0 ends on 7 (frame
  // 1's skip index), frame 1 ends on 5 (frame 2 has no transparency).
  std::vector<uint8_t> f0 = Noise(40 * 40, 12, 2), f1 = Noise(40 * 40, 12, 3), f2 = Noise(40 * 40, 12, 4);
  f0.back() = 7;
  f1.back() = 5;
  list.push_back({"three frames with transparency", GifBuilder()
                                                       .Header()
                                                       .ScreenWithColors(40, 40, Grey(16))
                                                       .Loop(0)
                                                       .GraphicControl(kTransparent | (2 << 2), 10, 5)
                                                       .Frame(0, 0, 40, 40, f0, 4)
                                                       .GraphicControl(kTransparent, 10, 7)
                                                       .Frame(0, 0, 40, 40, f1, 4)
                                                       .GraphicControl(0, 10, 0)
                                                       .Frame(0, 0, 40, 40, f2, 4)
                                                       .Trailer()
                                                       .Take()});

  list.push_back({"last frame only a comment", GifBuilder()
                                                   .Header()
                                                   .ScreenWithColors(60, 50, Grey(256))
                                                   .Frame(0, 0, 60, 50, Noise(60 * 50, 256, 5))
                                                   .Comment({"made by hand", "second line"})
                                                   .Trailer()
                                                   .Take()});

  std::vector<Rgb> colors;
  for (int i = 0; i < 32; ++i) colors.push_back(Rgb{uint8_t(i * 7), uint8_t(i * 3), uint8_t(255 - i)});
  list.push_back({"32-entry global table", GifBuilder()
                                               .Header()
                                               .ScreenWithColors(70, 50, colors)
                                               .Frame(0, 0, 70, 50, Noise(70 * 50, 32, 6), 5)
                                               .Trailer()
                                               .Take()});

  list.push_back({"interlaced frame with a local table", GifBuilder()
                                                             .Header()
                                                             .Screen(50, 61)
                                                             .Frame(0, 0, 50, 61, Noise(50 * 61, 256, 7), 8, true,
                                                                    Grey(256))
                                                             .Trailer()
                                                             .Take()});

  list.push_back({"4 colours, code size 2, frames at an offset", GifBuilder()
                                                                     .Header("GIF87a")
                                                                     .ScreenWithColors(90, 90, Grey(4))
                                                                     .Frame(10, 20, 40, 40, Noise(1600, 4, 8), 2)
                                                                     .Frame(5, 5, 30, 40, Noise(1200, 4, 9), 2)
                                                                     .Trailer()
                                                                     .Take()});
  return list;
}

struct Loaded {
  explicit Loaded(const std::vector<uint8_t>& gif) {
    BytesStream stream(gif);
    picture.LoadFromStream(stream);
  }
  TGIFImage picture;
};

int SkipIndexOf(const TGIFImage& picture, int frame) {
  const TGIFSubImage& f = *picture.Frames().SubImages(frame);
  if (picture.Frames().Count() > 1 && f.ControlExtension && f.ControlExtension->HasTransparency())
    return f.ControlExtension->TransparentIndex();
  return -1;
}

class HideRoundTrip : public testing::TestWithParam<int> {};

TEST_P(HideRoundTrip, EveryCarrierGivesItsDataBack) {
  const int bits = GetParam();
  for (const Carrier& carrier : Carriers()) {
    SCOPED_TRACE(carrier.name);
    const int64_t room = hidden_writer::HiddenCapacity(hidden_writer::CountUsablePixels(carrier.gif), bits);
    ASSERT_GT(room, 20);
    const std::vector<uint8_t> data = Noise(static_cast<size_t>(std::min<int64_t>(room, 300)), 256, 40 + bits);
    HideOptions options;
    options.bitsPerSample = bits;
    const std::vector<uint8_t> out = HideInGif(carrier.gif, data, options);

    BytesStream stream(out);
    TFishImage fish;
    fish.LoadCarrier(stream);
    ASSERT_TRUE(fish.HasPayload());
    EXPECT_EQ(fish.HiddenHeader().PackageKind, 2);
    EXPECT_EQ(fish.HiddenHeader().Flags, 1);
    EXPECT_EQ(fish.HiddenHeader().SampleBits, bits << 4);
    EXPECT_EQ(fish.HiddenHeader().DataLength, static_cast<int32_t>(data.size()));
    TMemoryStream extracted;
    fish.ExtractPayload(&extracted);
    EXPECT_EQ(extracted.Bytes(), data);

    // Same frames, descriptors, tables and extensions; pixels changed in
    // their low bits only (one bit more where the skip index had to be
    // avoided), passed-over pixels not at all.
    Loaded before(carrier.gif), after(out);
    ASSERT_EQ(after.picture.Frames().Count(), before.picture.Frames().Count());
    const TGIFColorMap& table0 = before.picture.Header().GlobalColorTable;
    const TGIFColorMap& table1 = after.picture.Header().GlobalColorTable;
    ASSERT_EQ(table1.Count(), table0.Count());
    EXPECT_TRUE(std::equal(table0.Entries(), table0.Entries() + 3 * table0.Count(), table1.Entries()));
    const int changeable = (1 << (bits + 1)) - 1;
    for (int i = 0; i < before.picture.Frames().Count(); ++i) {
      TGIFSubImage& a = *before.picture.Frames().SubImages(i);
      TGIFSubImage& b = *after.picture.Frames().SubImages(i);
      uint8_t da[TImageDescriptor::kSize], db[TImageDescriptor::kSize];
      a.ImageDescriptor.Encode(da);
      b.ImageDescriptor.Encode(db);
      EXPECT_TRUE(std::equal(da, da + sizeof da, db));
      ASSERT_EQ(a.Extensions().Count(), b.Extensions().Count());
      ASSERT_EQ(a.PixelDataSize(), b.PixelDataSize());
      EXPECT_EQ(a.LocalColorTable().Count(), b.LocalColorTable().Count());
      const int skip = SkipIndexOf(before.picture, i);
      for (int p = 0; p < a.PixelDataSize(); ++p) {
        const uint8_t was = a.PixelData()[p], now = b.PixelData()[p];
        EXPECT_EQ((was ^ now) & ~changeable, 0) << "frame " << i << " pixel " << p;
        if (skip >= 0 && was == skip && p + 1 < a.PixelDataSize()) {
          EXPECT_EQ(now, was);
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Bits, HideRoundTrip, testing::Values(1, 2, 4));

TEST(HideRoundTrip, BlocksOtherThanTheChangedImageDataAreCopied) {
  // Three frames of 1600 pixels; 40 bytes at one bit per pixel reach into
  // frame 1, so frame 2's image data stays as it was too.
  const std::vector<uint8_t> gif = Carriers()[1].gif;
  const std::vector<uint8_t> out = HideInGif(gif, Noise(40, 256, 11));
  const auto in = hidden_writer::ScanImageBlocks(gif);
  const auto re = hidden_writer::ScanImageBlocks(out);
  ASSERT_EQ(re.size(), 3u);
  auto piece = [](const std::vector<uint8_t>& bytes, size_t from, size_t to) {
    return std::vector<uint8_t>(bytes.begin() + static_cast<ptrdiff_t>(from), bytes.begin() + static_cast<ptrdiff_t>(to));
  };
  EXPECT_EQ(piece(out, 0, re[0].dataOffset), piece(gif, 0, in[0].dataOffset));
  EXPECT_EQ(piece(out, re[0].dataEnd, re[1].dataOffset), piece(gif, in[0].dataEnd, in[1].dataOffset));
  EXPECT_EQ(piece(out, re[1].dataEnd, out.size()), piece(gif, in[1].dataEnd, gif.size()));
  EXPECT_NE(piece(out, re[0].dataOffset, re[0].dataEnd), piece(gif, in[0].dataOffset, in[0].dataEnd));
}

TEST(HideRoundTrip, FullRoomFitsAndOneByteMoreIsRefused) {
  for (int bits : {1, 2, 4}) {
    const std::vector<uint8_t> gif = Carriers()[1].gif;
    const int64_t room = hidden_writer::HiddenCapacity(hidden_writer::CountUsablePixels(gif), bits);
    HideOptions options;
    options.bitsPerSample = bits;
    const std::vector<uint8_t> data = Noise(static_cast<size_t>(room), 256, 12);
    BytesStream stream(HideInGif(gif, data, options));
    TFishImage fish;
    fish.LoadCarrier(stream);
    TMemoryStream extracted;
    fish.ExtractPayload(&extracted);
    EXPECT_EQ(extracted.Bytes(), data);

    const std::vector<uint8_t> tooMuch = Noise(static_cast<size_t>(room + 1), 256, 13);
    try {
      HideInGif(gif, tooMuch, options);
      ADD_FAILURE() << "accepted " << room + 1 << " bytes";
    } catch (const hidden_writer::HideError& e) {
      EXPECT_NE(std::string(e.what()).find("room for " + std::to_string(room) + " bytes"), std::string::npos)
          << e.what();
    }
  }
}

TEST(HideRoundTrip, DataStartsBeyondFrame255) {
  // 320 frames of 8 pixels: the header ends in frame 294.
  GifBuilder builder;
  builder.Header().ScreenWithColors(2, 4, Grey(256));
  for (int i = 0; i < 320; ++i) builder.Frame(0, 0, 2, 4, Noise(8, 256, 100 + static_cast<uint32_t>(i)));
  const std::vector<uint8_t> gif = builder.Trailer().Take();
  const std::vector<uint8_t> data = Noise(25, 256, 14);
  BytesStream stream(HideInGif(gif, data));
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
  options.packageKind = 1;
  options.flags = 0x80;
  const std::vector<uint8_t> out = HideInGif(Carriers()[0].gif, Noise(10, 256, 15), options);
  const auto summary = hidden_writer::DescribeHiddenHeader(out);
  ASSERT_TRUE(summary.has_value());
  EXPECT_EQ(summary->packageKind, 1);
  EXPECT_EQ(summary->flags, 0x80);
  EXPECT_EQ(summary->dataLength, 10);
  EXPECT_EQ(summary->bitsPerSample, 2);
  EXPECT_EQ(summary->sampleBits, 0x20);

  EXPECT_FALSE(hidden_writer::DescribeHiddenHeader(Carriers()[0].gif).has_value());
  EXPECT_FALSE(hidden_writer::DescribeHiddenHeader({'n', 'o', 'p', 'e'}).has_value());
  EXPECT_FALSE(hidden_writer::DescribeHiddenHeader({}).has_value());
}

}  // namespace

// The order in which the reader takes pixels and the ones it passes over.
#include <gtest/gtest.h>

#include <algorithm>

#include "hidden/fish_image.h"
#include "tests/hidden/hidden_fixtures.h"

using namespace pellux;

using namespace hidden_test;

namespace {

constexpr uint8_t kTransparent = 0x01;

std::vector<uint8_t> WithLead(std::vector<uint8_t> tail) {
  // 16 pixels of 0 give a length of 0: no header, the walk goes on from here.
  std::vector<uint8_t> pixels(16 + tail.size(), 0);
  std::copy(tail.begin(), tail.end(), pixels.begin() + 16);
  return pixels;
}

TEST(HiddenWalk, SkipIndexOfTheNextFrameTestsTheLastPixelOfAFrame) {
  // Frame 0 skips 5; its last pixel, 7, is tested against frame 1's 7.
  const auto gif = TGifBuilder()
                       .Header()
                       .ScreenWithColors(4, 5, Grey(256))
                       .GraphicControl(kTransparent, 0, 5)
                       .Frame(0, 0, 4, 5, WithLead({5, 9, 5, 7}))
                       .GraphicControl(kTransparent, 0, 7)
                       .Frame(0, 0, 3, 2, {7, 7, 2, 5, 3, 4})
                       .Trailer()
                       .Take();
  TBytesStream stream(gif);
  TFishImage fish;
  fish.LoadCarrier(stream);
  EXPECT_EQ(fish.SkipIndex(), 5);
  EXPECT_EQ(fish.ReadPixel(), 9);
  EXPECT_EQ(fish.ReadPixel(), 2);
  EXPECT_EQ(fish.SkipIndex(), 7);
  EXPECT_EQ(fish.NextFrameIndex(), 2);
  EXPECT_EQ(fish.ReadPixel(), 5);
  EXPECT_EQ(fish.ReadPixel(), 3);
  // The last pixel of the last frame is never handed out.
  EXPECT_THROW(
      {
        try {
          fish.ReadPixel();
        } catch (const FishException& e) {
          EXPECT_EQ(e.Message(), "This GIF file doesn't have an enough space");
          throw;
        }
      },
      FishException);
  EXPECT_EQ(fish.PixelsLeft(), 0);
}

TEST(HiddenWalk, LastPixelIsUsedWhenTheNextFrameHasNoTransparency) {
  const auto gif = TGifBuilder()
                       .Header()
                       .ScreenWithColors(4, 5, Grey(256))
                       .GraphicControl(kTransparent, 0, 5)
                       .Frame(0, 0, 4, 5, WithLead({5, 9, 5, 5}))
                       .GraphicControl(0, 0, 5)  // index 5 given, transparency off
                       .Frame(0, 0, 2, 2, {5, 6, 7, 8})
                       .Trailer()
                       .Take();
  TBytesStream stream(gif);
  TFishImage fish;
  fish.LoadCarrier(stream);
  EXPECT_EQ(fish.ReadPixel(), 9);
  EXPECT_EQ(fish.ReadPixel(), 5);  // frame 0's last pixel
  EXPECT_EQ(fish.SkipIndex(), -1);
  EXPECT_EQ(fish.ReadPixel(), 5);  // frame 1's first
  EXPECT_EQ(fish.ReadPixel(), 6);
}

TEST(HiddenWalk, OneFramePictureSkipsNothing) {
  const auto gif = TGifBuilder()
                       .Header()
                       .ScreenWithColors(4, 5, Grey(256))
                       .GraphicControl(kTransparent, 0, 0)
                       .Frame(0, 0, 4, 5, WithLead({0, 0, 3, 0}))
                       .Trailer()
                       .Take();
  TBytesStream stream(gif);
  TFishImage fish;
  fish.LoadCarrier(stream);
  EXPECT_EQ(fish.SkipIndex(), -1);
  EXPECT_EQ(fish.ReadPixel(), 0);
  EXPECT_EQ(fish.ReadPixel(), 0);
  EXPECT_EQ(fish.ReadPixel(), 3);
}

TEST(HiddenWalk, SamplesFillTheByteFromTheTop) {
  // 16 lead pixels with low bits 0000 0001 0000 0010 give the length 258.
  std::vector<uint8_t> pixels = SpreadBits({0x01, 0x02}, 1, 0x40);
  pixels.resize(40, 0x41);
  TBytesStream stream(OneFrameGif(8, 5, pixels));
  TFishImage fish;
  fish.LoadCarrier(stream);
  EXPECT_FALSE(fish.HasPayload());
  EXPECT_EQ(fish.PixelsLeft(), 24);
  EXPECT_EQ(fish.ReadHiddenByte(), 0xFF);  // the 0x41 filler, low bit 1
}

}  // namespace

// The carrier picture: owned at first, then borrowed from the window's
// picture; the global colour table grown to 256 entries.
#include <gtest/gtest.h>

#include "gif/gif_image.h"
#include "hidden/fish_image.h"
#include "tests/hidden/hidden_fixtures.h"

using namespace pellux;

using namespace hidden_test;

namespace {

TEST(HiddenCarrier, CreateStartsWithAnEmptyPictureOfItsOwn) {
  const auto fish = TFishImage::Create();
  ASSERT_NE(fish->Carrier(), nullptr);
  EXPECT_EQ(fish->Carrier()->Frames().Count(), 0);
  EXPECT_FALSE(fish->CarrierLoaded());
  EXPECT_FALSE(fish->HasPayload());
  EXPECT_EQ(fish->BitsPerSample(), 1);
  EXPECT_EQ(fish->SampleMask(), 1u);
  EXPECT_EQ(fish->NextFrameIndex(), 0);
}

TEST(HiddenCarrier, BorrowedPictureIsLoadedAndOutlivesTheReader) {
  auto picture = std::make_unique<TGIFImage>();
  {
    TFishImage fish;
    fish.SetCarrier(picture.get());
    EXPECT_EQ(fish.Carrier(), picture.get());
    TBytesStream stream(OneFrameGif(8, 4, std::vector<uint8_t>(32, 1)));
    fish.LoadCarrier(stream);
    EXPECT_TRUE(fish.CarrierLoaded());
  }
  // The reader did not free the picture it borrowed.
  ASSERT_EQ(picture->Frames().Count(), 1);
  EXPECT_EQ(picture->Frames().SubImages(0)->PixelData()[31], 1);
}

TEST(HiddenCarrier, ReleaseForgetsThePictureAndWhatWasReadFromIt) {
  auto picture = std::make_unique<TGIFImage>();
  TFishImage fish;
  fish.SetCarrier(picture.get());
  TBytesStream stream(OneFrameGif(8, 4, std::vector<uint8_t>(32, 1)));
  fish.LoadCarrier(stream);
  fish.ReleaseCarrier();
  EXPECT_EQ(fish.Carrier(), nullptr);
  EXPECT_FALSE(fish.CarrierLoaded());
  TMemoryStream out;
  EXPECT_THROW(fish.ExtractPayload(&out), FishException);
  EXPECT_THROW(fish.ReadPixel(), FishException);
  picture.reset();  // the owner frees it; the reader never touches it again
}

TEST(HiddenCarrier, SmallGlobalTableIsFilledWithWhite) {
  std::vector<Rgb> colors;
  for (int i = 0; i < 32; ++i) colors.push_back(Rgb{uint8_t(i * 8), uint8_t(255 - i), uint8_t(i)});
  std::vector<uint8_t> pixels(64);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i % 32);
  const auto gif = TGifBuilder()
                       .Header()
                       .ScreenWithColors(8, 8, colors)
                       .Frame(0, 0, 8, 8, pixels, 5)
                       .Trailer()
                       .Take();
  TBytesStream stream(gif);
  TFishImage fish;
  fish.LoadCarrier(stream);
  TGIFColorMap& table = fish.Carrier()->Header().GlobalColorTable;
  ASSERT_EQ(table.Count(), 256);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(table.ColorAt(i), static_cast<TColor>(MakeColor(i * 8, 255 - i, i)));
  for (int i = 32; i < 256; ++i) EXPECT_EQ(table.ColorAt(i), 0xFFFFFFu) << i;
  const TGIFSubImage& frame = *fish.Carrier()->Frames().SubImages(0);
  EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), frame.PixelData()));
}

TEST(HiddenCarrier, EightBitPicturesKeepTheirTables) {
  // A 256-entry local table makes the picture 8 bits deep: the 4-entry
  // global table stays as it is.
  const auto gif = TGifBuilder()
                       .Header()
                       .ScreenWithColors(8, 8, Grey(4))
                       .Frame(0, 0, 8, 8, std::vector<uint8_t>(64, 200), 8, false, Grey(256))
                       .Trailer()
                       .Take();
  TBytesStream stream(gif);
  TFishImage fish;
  fish.LoadCarrier(stream);
  EXPECT_EQ(fish.Carrier()->Header().GlobalColorTable.Count(), 4);
}

}  // namespace

namespace {

TEST(HiddenCarrier, FailingCarrierLeavesThePictureAsDesigned) {
  // Too small for the length: the picture is loaded, the reader fails, and
  // nothing of the viewer's drawing set-up has happened to the picture.
  auto picture = std::make_unique<TGIFImage>();
  TFishImage fish;
  fish.SetCarrier(picture.get());
  TBytesStream stream(OneFrameGif(4, 4, std::vector<uint8_t>(16, 2)));
  EXPECT_THROW(fish.LoadCarrier(stream), FishException);
  EXPECT_EQ(picture->Frames().Count(), 1);
  EXPECT_EQ(picture->PaintOptions(), kDefaultPaintOptions);
  EXPECT_FALSE(picture->OnBeforeFrame);
  fish.ReleaseCarrier();
}

}  // namespace

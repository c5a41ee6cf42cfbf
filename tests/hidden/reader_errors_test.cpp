// Every failure of the reader, with its message exactly as stored.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "gif/gif_image.h"
#include "hidden/fish_image.h"
#include "tests/hidden/hidden_fixtures.h"

using namespace pellux;

using namespace hidden_test;

namespace {

std::string FishMessage(const std::function<void()>& action) {
  try {
    action();
  } catch (const FishException& e) {
    const EInvalidGraphic& asGraphicError = e;  // the class library's kind
    return asGraphicError.Message();
  }
  return "(no FishException)";
}

std::vector<uint8_t> HeaderThenData(int32_t dataLength) {
  TFishHeader h;
  h.Signature = TFishHeader::kSignature;
  h.Signature2 = TFishHeader::kSignature2;
  h.PackageKind = 2;
  h.SampleBits = 0x10;
  h.Flags = 1;
  h.DataLength = dataLength;
  std::vector<uint8_t> bytes = {0x01, 0x24};
  const auto header = h.Bytes();
  bytes.insert(bytes.end(), header.begin(), header.end());
  return bytes;
}

// One frame holding the header, then `dataPixels` more pixels of value 0x11.
std::vector<uint8_t> CarrierWithRoom(int32_t dataLength, int dataPixels) {
  std::vector<uint8_t> pixels = SpreadBits(HeaderThenData(dataLength), 1, 0x10);
  pixels.resize(pixels.size() + static_cast<size_t>(dataPixels), 0x11);
  const auto width = static_cast<uint16_t>(pixels.size());
  return OneFrameGif(width, 1, pixels);
}

TEST(HiddenErrors, NotAGifSignature) {
  TBytesStream stream(std::vector<uint8_t>{'P', 'N', 'G', 0, 0, 0});
  TFishImage fish;
  EXPECT_EQ(FishMessage([&] { fish.LoadCarrier(stream); }), "File is not supported");
  EXPECT_FALSE(fish.CarrierLoaded());
  EXPECT_EQ(fish.Carrier()->Frames().Count(), 0);
}

TEST(HiddenErrors, LowerCaseSignatureIsAccepted) {
  std::vector<uint8_t> gif = OneFrameGif(8, 4, std::vector<uint8_t>(32, 0));
  gif[0] = 'g', gif[1] = 'i', gif[2] = 'f';
  TBytesStream stream(gif);
  TFishImage fish;
  fish.LoadCarrier(stream);
  EXPECT_TRUE(fish.CarrierLoaded());
}

TEST(HiddenErrors, StreamShorterThanTwoBytes) {
  TBytesStream stream(std::vector<uint8_t>{'G'});
  TFishImage fish;
  try {
    fish.LoadCarrier(stream);
    ADD_FAILURE() << "no error";
  } catch (const EReadError& e) {
    EXPECT_EQ(e.Message(), "Stream read error");
  }
}

TEST(HiddenErrors, FramesRunOut) {
  const struct {
    const char* what;
    std::vector<uint8_t> gif;
  } cases[] = {
      {"4 x 4 frame: 16 pixels, the last never readable", OneFrameGif(4, 4, std::vector<uint8_t>(16, 0))},
      {"no frames at all", TGifBuilder().Header().ScreenWithColors(4, 4, Grey(2)).Trailer().Take()},
  };
  for (const auto& c : cases) {
    TBytesStream stream(c.gif);
    TFishImage fish;
    EXPECT_EQ(FishMessage([&] { fish.LoadCarrier(stream); }), "This GIF file doesn't have an enough space")
        << c.what;
    EXPECT_EQ(fish.PixelsLeft(), 0);
    EXPECT_FALSE(fish.HasPayload());
  }
  // 17 pixels are the fewest that hold the length.
  TBytesStream stream(OneFrameGif(17, 1, std::vector<uint8_t>(17, 0)));
  TFishImage fish;
  fish.LoadCarrier(stream);
  EXPECT_FALSE(fish.HasPayload());
}

TEST(HiddenErrors, DataEndingOnTheLastPixelOfTheLastFrame) {
  // 8 pixels after the header hold one data byte, but reading the very last
  // pixel fails; one more pixel makes it fit.
  {
    TBytesStream stream(CarrierWithRoom(1, 8));
    TFishImage fish;
    fish.LoadCarrier(stream);
    TMemoryStream out;
    EXPECT_EQ(FishMessage([&] { fish.ExtractPayload(&out); }), "This GIF file doesn't have an enough space");
  }
  {
    TBytesStream stream(CarrierWithRoom(1, 9));
    TFishImage fish;
    fish.LoadCarrier(stream);
    TMemoryStream out;
    fish.ExtractPayload(&out);
    EXPECT_EQ(out.Bytes(), std::vector<uint8_t>{0xFF});
  }
}

TEST(HiddenErrors, DataLengthBeyondTheCarrierStopsAtItsEnd) {
  // Two billion bytes announced, 41 pixels there: five bytes come out, then
  // the frames run out; nothing of the announced size is reserved.
  TBytesStream stream(CarrierWithRoom(0x7FFFFFFF, 41));
  TFishImage fish;
  fish.LoadCarrier(stream);
  TMemoryStream out;
  EXPECT_EQ(FishMessage([&] { fish.ExtractPayload(&out); }), "This GIF file doesn't have an enough space");
  EXPECT_EQ(out.Bytes(), std::vector<uint8_t>(5, 0xFF));
  EXPECT_EQ(fish.PixelsLeft(), 0);
}

TEST(HiddenErrors, HeaderEndingOnTheLastPixel) {
  TBytesStream stream(CarrierWithRoom(0, 0));
  TFishImage fish;
  EXPECT_EQ(FishMessage([&] { fish.LoadCarrier(stream); }), "This GIF file doesn't have an enough space");
  EXPECT_FALSE(fish.HasPayload());
}

TEST(HiddenErrors, FrameWithoutPixels) {
  // A picture of extensions only is one frame of no pixels.
  {
    TBytesStream stream(TGifBuilder().Header().ScreenWithColors(4, 4, Grey(2)).Comment({"hi"}).Trailer().Take());
    TFishImage fish;
    EXPECT_EQ(FishMessage([&] { fish.LoadCarrier(stream); }), "File read denied! Try build Execuatable file");
  }
  // A last frame holding only a comment: the pixel before it is readable,
  // the next read is denied.
  {
    TBytesStream stream(TGifBuilder()
                           .Header()
                           .ScreenWithColors(20, 1, Grey(256))
                           .Frame(0, 0, 20, 1, std::vector<uint8_t>(20, 3))
                           .Comment({"only a comment"})
                           .Trailer()
                           .Take());
    TFishImage fish;
    fish.LoadCarrier(stream);
    EXPECT_EQ(fish.Carrier()->Frames().Count(), 2);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(fish.ReadPixel(), 3);
    EXPECT_EQ(fish.PixelsLeft(), 0);
    EXPECT_EQ(FishMessage([&] { fish.ReadPixel(); }), "File read denied! Try build Execuatable file");
  }
}

TEST(HiddenErrors, ExtractBeforeAnyLoad) {
  TFishImage fish;
  EXPECT_FALSE(fish.HasPayload());
  fish.ExtractPayload(nullptr);  // nothing to write to: nothing happens
  TMemoryStream out;
  EXPECT_EQ(FishMessage([&] { fish.ExtractPayload(&out); }), "There is no steg file yet");
  TBytesStream bad(std::vector<uint8_t>{'x', 'x', 'x'});
  FishMessage([&] { fish.LoadCarrier(bad); });
  EXPECT_EQ(FishMessage([&] { fish.ExtractPayload(&out); }), "There is no steg file yet");
}

TEST(HiddenErrors, ExtractWithoutAHeader) {
  TBytesStream stream(OneFrameGif(8, 4, std::vector<uint8_t>(32, 0)));
  TFishImage fish;
  fish.LoadCarrier(stream);
  TMemoryStream out;
  EXPECT_EQ(FishMessage([&] { fish.ExtractPayload(&out); }), "This file does not contain fish");
}

TEST(HiddenErrors, GifReaderErrorsPassThrough) {
  std::vector<uint8_t> gif = OneFrameGif(8, 4, std::vector<uint8_t>(32, 0));
  gif.resize(12);  // inside the global colour table
  TBytesStream stream(gif);
  TFishImage fish;
  try {
    fish.LoadCarrier(stream);
    ADD_FAILURE() << "no error";
  } catch (const GIFException& e) {
    EXPECT_EQ(e.Message(), "Premature end of data");
  }
  EXPECT_FALSE(fish.HasPayload());
}

}  // namespace

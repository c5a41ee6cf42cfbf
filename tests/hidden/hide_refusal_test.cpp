// Carriers the builder refuses, and why.
#include <gtest/gtest.h>

#include <string>

#include "tests/hidden/hidden_fixtures.h"
#include "tools/lib/hidden_writer.h"

using namespace pellux;

using namespace hidden_test;
using hidden_writer::HideInGif;
using hidden_writer::HideOptions;

namespace {

// Turns the outcome into text, so a test can match the refusal message or "(accepted)". Just
// HideError is caught: an exception of another type leaves the function and fails the test.
std::string Refusal(const std::vector<uint8_t>& gif, const std::vector<uint8_t>& data, HideOptions options = {}) {
  try {
    HideInGif(gif, data, options);
  } catch (const hidden_writer::HideError& e) {
    return e.what();
  }
  return "(accepted)";
}

// The product is cut to eight bits. As 37 is odd, any 256 pixels in a row hold each value once,
// for example pixel 7 gives 259 - 256 = 3.
std::vector<uint8_t> Pixels(size_t count) {
  std::vector<uint8_t> pixels(count);
  for (size_t i = 0; i < count; ++i) pixels[i] = static_cast<uint8_t>(i * 37);
  return pixels;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(HideRefusal, TooLittleRoom) {
  // 1600 pixels: not even the header's 2352.
  const std::string small = Refusal(OneFrameGif(40, 40, Pixels(1600)), {1});
  // One pixel of the 1600 does not count as usable, which is why 2353 pixels are the least that
  // hold the 2352 of the header.
  EXPECT_TRUE(Contains(small, "1599 usable pixels")) << small;
  EXPECT_TRUE(Contains(small, "2352")) << small;
  // 16 pixels: fewer than the reader needs for the length.
  EXPECT_TRUE(Contains(Refusal(OneFrameGif(4, 4, Pixels(16)), {}), "15 usable pixels"));
  // 2353 pixels hold the header and no data byte.
  EXPECT_EQ(Refusal(OneFrameGif(2353, 1, Pixels(2353)), {}), "(accepted)");
  // The carrier is the one just accepted with no data, so the single byte alone causes this
  // refusal.
  EXPECT_TRUE(Contains(Refusal(OneFrameGif(2353, 1, Pixels(2353)), {7}), "room for 0 bytes"));
}

TEST(HideRefusal, ImageDataShorterThanTheFrame) {
  const std::vector<uint8_t> pixels = Pixels(4000);
  const auto gif = TGifBuilder()
                       .Header()
                       .ScreenWithColors(80, 60, Grey(256))
                       .ImageDescriptor(0, 0, 80, 60)
                       .ImageData(8, gif_writer::LzwEncode(pixels, 8))
                       .Trailer()
                       .Take();
  const std::string why = Refusal(gif, {1, 2, 3});
  EXPECT_TRUE(Contains(why, "frame 0")) << why;
  EXPECT_TRUE(Contains(why, "ends before the frame's last pixel")) << why;
}

TEST(HideRefusal, ZeroSizeDescriptor) {
  const auto gif = TGifBuilder()
                       .Header()
                       .ScreenWithColors(80, 60, Grey(256))
                       .ImageDescriptor(0, 0, 0, 0)
                       .ImageData(8, gif_writer::LzwEncode(Pixels(4800), 8))
                       .Trailer()
                       .Take();
  const std::string why = Refusal(gif, {1});
  EXPECT_TRUE(Contains(why, "zero size")) << why;
}

TEST(HideRefusal, StrayBytesBetweenBlocks) {
  const auto gif = TGifBuilder()
                       .Header()
                       .ScreenWithColors(80, 60, Grey(256))
                       .Frame(0, 0, 80, 60, Pixels(4800))
                       .Byte(0x99)
                       .Trailer()
                       .Take();
  EXPECT_TRUE(Contains(Refusal(gif, {1}), "stray byte")) << Refusal(gif, {1});
}

TEST(HideRefusal, NotAGifOrUnreadable) {
  EXPECT_TRUE(Contains(Refusal({'P', 'N', 'G', 1, 2, 3, 4}, {1}), "GIF signature"));
  std::vector<uint8_t> cut = OneFrameGif(80, 60, Pixels(4800));
  // Twenty bytes keep the signature and the screen descriptor, so this input passes the signature
  // check and fails in the viewer's reader instead.
  cut.resize(20);
  EXPECT_TRUE(Contains(Refusal(cut, {1}), "the viewer cannot read the carrier"));
}

TEST(HideRefusal, MoreTransparentIndicesThanTheTableHasGroups) {
  // 17 frames share the global table, each with a transparent index of its
  // own: 4 bits leave 16 groups of slots, 1 bit leaves 128.
  TGifBuilder builder;
  builder.Header().ScreenWithColors(60, 60, Grey(256));
  for (int f = 0; f < 17; ++f)
    builder.GraphicControl(0x01, 5, static_cast<uint8_t>(f)).Frame(0, 0, 60, 60, Pixels(3600));
  const std::vector<uint8_t> gif = builder.Trailer().Take();
  HideOptions options;
  options.bitsPerSample = 4;
  const std::string why = Refusal(gif, {1, 2, 3}, options);
  EXPECT_TRUE(Contains(why, "17 transparent indices share one colour table")) << why;
  options.bitsPerSample = 1;
  EXPECT_EQ(Refusal(gif, {1, 2, 3}, options), "(accepted)");
}

TEST(HideRefusal, BitsPerSample) {
  HideOptions options;
  // The carrier has room for the byte at 1 bit, which leaves the value 3 as the reason.
  options.bitsPerSample = 3;
  EXPECT_TRUE(Contains(Refusal(OneFrameGif(80, 60, Pixels(4800)), {1}, options), "1, 2 or 4"));
}

}  // namespace

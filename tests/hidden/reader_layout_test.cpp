// The hidden layout read from carriers built by hand: a header given byte by
// byte, spread over the pixels without the builder.
#include <gtest/gtest.h>

#include "gif/gif_image.h"
#include "hidden/fish_image.h"
#include "tests/hidden/hidden_fixtures.h"

using namespace pellux;

using namespace hidden_test;

namespace {

// Length prefix 0x0124, then the header: signature CF FC, two unread bytes,
// package kind 2, Text255 "hello", Text5 "ab", data length 3, signature
// A8 8A, sample bits, 13 unread bytes, flags, 3 unread bytes.
std::vector<uint8_t> LiteralPrefixAndHeader(uint8_t sampleBits, uint8_t packageKind, uint8_t flags,
                                            uint8_t dataLength) {
  std::vector<uint8_t> b = {0x01, 0x24, 0xCF, 0xFC, 0xEE, 0xEE, packageKind, 0x00};
  std::vector<uint8_t> text255(256, 0x55);
  text255[0] = 5;
  const char hello[] = "hello";
  for (int i = 0; i < 5; ++i) text255[1 + i] = static_cast<uint8_t>(hello[i]);
  b.insert(b.end(), text255.begin(), text255.end());
  b.insert(b.end(), {0x02, 'a', 'b', 0x66, 0x66, 0x66});
  b.insert(b.end(), {dataLength, 0x00, 0x00, 0x00});
  b.insert(b.end(), {0x8A, 0xA8, sampleBits});
  b.insert(b.end(), 13, 0x77);
  b.push_back(flags);
  b.insert(b.end(), 3, 0x88);
  EXPECT_EQ(b.size(), 2u + 292u);
  return b;
}

// One 64 x 40 frame (2560 pixels): the prefix and header at one bit per
// pixel, the data at `dataBits`, the rest filler.
std::vector<uint8_t> HandBuiltCarrier(const std::vector<uint8_t>& head, const std::vector<uint8_t>& data,
                                      int dataBits) {
  std::vector<uint8_t> pixels = SpreadBits(head, 1, 0xA0);
  const std::vector<uint8_t> dataPixels = SpreadBits(data, dataBits, 0xC0);
  pixels.insert(pixels.end(), dataPixels.begin(), dataPixels.end());
  pixels.resize(64 * 40, 0x33);
  return OneFrameGif(64, 40, pixels);
}

TEST(HiddenLayout, LiteralHeaderDecodesFieldByField) {
  TBytesStream gif(HandBuiltCarrier(LiteralPrefixAndHeader(0x10, 2, 0x01, 3), {0x12, 0xFE, 0x80}, 1));
  TFishImage fish;
  fish.LoadCarrier(gif);
  ASSERT_TRUE(fish.HasPayload());
  const TFishHeader& h = fish.HiddenHeader();
  EXPECT_EQ(h.Signature, 0xFCCF);
  EXPECT_EQ(h.Unused2[0], 0xEE);
  EXPECT_EQ(h.PackageKind, 2);
  EXPECT_EQ(h.Text255[0], 5);
  EXPECT_EQ(h.Text255[1], 'h');
  EXPECT_EQ(h.Text255[5], 'o');
  EXPECT_EQ(h.Text255[255], 0x55);
  EXPECT_EQ(h.Text5[0], 2);
  EXPECT_EQ(h.Text5[2], 'b');
  EXPECT_EQ(h.DataLength, 3);
  EXPECT_EQ(h.Signature2, 0xA88A);
  EXPECT_EQ(h.SampleBits, 0x10);
  EXPECT_EQ(h.Unused275[12], 0x77);
  EXPECT_EQ(h.Flags, 0x01);
  EXPECT_EQ(h.Unused289[2], 0x88);
  // The header's last pixel was the 2352nd of the frame's 2560.
  EXPECT_EQ(fish.PixelsLeft(), 2560 - 2352);
  EXPECT_EQ(fish.DataStartFrame(), 1);

  TMemoryStream out;
  fish.ExtractPayload(&out);
  EXPECT_EQ(out.Bytes(), (std::vector<uint8_t>{0x12, 0xFE, 0x80}));
}

TEST(HiddenLayout, EncodeGivesTheLiteralBytesBack) {
  const std::vector<uint8_t> head = LiteralPrefixAndHeader(0x20, 1, 0x00, 9);
  const TFishHeader h = TFishHeader::Decode(head.data() + 2);
  const auto bytes = h.Bytes();
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), head.begin() + 2));
}

TEST(HiddenLayout, NegativeDataLengthIsStoredSigned) {
  std::vector<uint8_t> head = LiteralPrefixAndHeader(0x10, 2, 1, 0);
  head[2 + 268] = 0xFF, head[2 + 269] = 0xFF, head[2 + 270] = 0xFF, head[2 + 271] = 0xFF;
  TBytesStream gif(HandBuiltCarrier(head, {}, 1));
  TFishImage fish;
  fish.LoadCarrier(gif);
  EXPECT_EQ(fish.HiddenHeader().DataLength, -1);
  TMemoryStream out;
  fish.ExtractPayload(&out);
  EXPECT_EQ(out.Size(), 0);
}

struct SampleCase {
  uint8_t sampleBits;
  int bits;  // how the reader takes it
};

class HiddenSamples : public testing::TestWithParam<SampleCase> {};

TEST_P(HiddenSamples, DataBytesTakeEightDividedByBitsPixels) {
  const SampleCase c = GetParam();
  const std::vector<uint8_t> data = {0xC3, 0x5A, 0x01};
  TBytesStream gif(HandBuiltCarrier(LiteralPrefixAndHeader(c.sampleBits, 2, 1, 3), data, c.bits));
  TFishImage fish;
  fish.LoadCarrier(gif);
  TMemoryStream out;
  fish.ExtractPayload(&out);
  EXPECT_EQ(out.Bytes(), data);
  EXPECT_EQ(fish.BitsPerSample(), c.bits);
  EXPECT_EQ(fish.SampleMask(), (1u << c.bits) - 1);
  EXPECT_EQ(fish.PixelsLeft(), 2560 - 2352 - 3 * 8 / c.bits);
}

INSTANTIATE_TEST_SUITE_P(SampleBits, HiddenSamples,
                         testing::Values(SampleCase{0x10, 1}, SampleCase{0x20, 2}, SampleCase{0x40, 4},
                                         SampleCase{0x2F, 2}, SampleCase{0x30, 1}, SampleCase{0x80, 1},
                                         SampleCase{0x00, 1}));

TEST(HiddenLayout, PackageKindOneExtractsEvenWithoutTheFlag) {
  TBytesStream gif(HandBuiltCarrier(LiteralPrefixAndHeader(0x10, 1, 0x00, 2), {0xAB, 0xCD}, 1));
  TFishImage fish;
  fish.LoadCarrier(gif);
  TMemoryStream out;
  fish.ExtractPayload(&out);
  EXPECT_EQ(out.Bytes(), (std::vector<uint8_t>{0xAB, 0xCD}));
  EXPECT_EQ(fish.HiddenHeader().Flags, 1);
}

TEST(HiddenLayout, PackageKindTwoWithoutTheFlagExtractsNothing) {
  TBytesStream gif(HandBuiltCarrier(LiteralPrefixAndHeader(0x10, 2, 0xFE, 2), {0xAB, 0xCD}, 1));
  TFishImage fish;
  fish.LoadCarrier(gif);
  ASSERT_TRUE(fish.HasPayload());
  TMemoryStream out;
  fish.ExtractPayload(&out);
  EXPECT_EQ(out.Size(), 0);
}

TEST(HiddenLayout, DataGoesAtTheStreamPositionWhichIsRestored) {
  TBytesStream gif(HandBuiltCarrier(LiteralPrefixAndHeader(0x10, 2, 1, 2), {0xAB, 0xCD}, 1));
  TFishImage fish;
  fish.LoadCarrier(gif);
  TMemoryStream out;
  const std::vector<uint8_t> before = {1, 2, 3, 4, 5};
  out.WriteBuffer(before.data(), 5);
  out.SetPosition(3);
  fish.ExtractPayload(&out);
  EXPECT_EQ(out.Position(), 3);
  EXPECT_EQ(out.Bytes(), (std::vector<uint8_t>{1, 2, 3, 0xAB, 0xCD}));

  // A second extraction reads the same data again.
  TMemoryStream again;
  fish.ExtractPayload(&again);
  EXPECT_EQ(again.Bytes(), (std::vector<uint8_t>{0xAB, 0xCD}));
}

TEST(HiddenLayout, ZeroDataLengthWritesNothing) {
  TBytesStream gif(HandBuiltCarrier(LiteralPrefixAndHeader(0x10, 2, 1, 0), {}, 1));
  TFishImage fish;
  fish.LoadCarrier(gif);
  TMemoryStream out;
  out.WriteBuffer("xy", 2);
  fish.ExtractPayload(&out);
  EXPECT_EQ(out.Position(), 2);
  EXPECT_EQ(out.Size(), 2);
}

TEST(HiddenLayout, WrongSignaturesMeanNoPayload) {
  for (int at : {2, 3, 2 + 272, 2 + 273}) {
    std::vector<uint8_t> head = LiteralPrefixAndHeader(0x10, 2, 1, 0);
    head[static_cast<size_t>(at)] ^= 0x01;
    TBytesStream gif(HandBuiltCarrier(head, {}, 1));
    TFishImage fish;
    fish.LoadCarrier(gif);
    EXPECT_TRUE(fish.CarrierLoaded());
    EXPECT_FALSE(fish.HasPayload()) << "byte " << at;
  }
}

TEST(HiddenLayout, OnlyALengthOf292StartsAHeader) {
  std::vector<uint8_t> head = LiteralPrefixAndHeader(0x10, 2, 1, 0);
  head[1] = 0x25;
  TBytesStream gif(HandBuiltCarrier(head, {}, 1));
  TFishImage fish;
  fish.LoadCarrier(gif);
  EXPECT_FALSE(fish.HasPayload());
  // Only the 16 pixels of the length were read.
  EXPECT_EQ(fish.PixelsLeft(), 2560 - 16);
}

}  // namespace

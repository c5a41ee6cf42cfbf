// The LZW decoder: every edge of the code stream, the fill value, interlace
// order and where the stream is left.
#include <gtest/gtest.h>

#include <numeric>
#include <random>

#include "gif/gif_extension_blocks.h"
#include "gif/gif_lzw.h"
#include "gif_test_support.h"
#include "tools/lib/gif_writer.h"

using namespace pellux;

namespace {

using gif_writer::TCodePacker;
using gif_writer::TGifBuilder;

Bytes Pack(const std::vector<std::pair<int, int>>& codes) {
  TCodePacker packer;
  for (auto [code, width] : codes) packer.Put(code, width);
  return packer.Bytes();
}

// A GIF of one w x h frame whose image data is `data` in sub-blocks.
TGifBuilder OneFrame(uint16_t w, uint16_t h, uint8_t codeSize, const Bytes& data, int subBlock = 255,
                    uint8_t flags = 0) {
  TGifBuilder b;
  b.Header().Screen(w, h).ImageDescriptor(0, 0, w, h, flags).ImageData(codeSize, data, subBlock);
  return b;
}

TEST(GifLzw, DecodesCodesOfGrowingWidth) {
  // clear, 0, 1, 2 as 3-bit codes; entry 7 is defined, so 3 and end are 4-bit.
  TGifBuilder b = OneFrame(2, 2, 2, Pack({{4, 3}, {0, 3}, {1, 3}, {2, 3}, {3, 4}, {5, 4}}));
  const size_t afterData = b.Size();
  b.Trailer();
  TRecordingPicture p;
  ASSERT_EQ(p.Load(b.Data()), "");
  EXPECT_EQ(p.Pixels(0), (Bytes{0, 1, 2, 3}));
  EXPECT_TRUE(p.warnings.empty());
  // The frame reader left the stream after the terminator: the trailer
  // follows without a warning.
  EXPECT_EQ(p.stream.Position(), static_cast<int64_t>(afterData) + 1);
}

TEST(GifLzw, StreamPositionAfterDecodeFrame) {
  // Directly: the decoder leaves the stream after the data's terminator.
  TGIFImage image;
  TGIFSubImage frame(&image);
  frame.ImageDescriptor.ImageWidth = 2;
  frame.ImageDescriptor.ImageHeight = 2;
  TGifBuilder data;
  data.ImageData(2, Pack({{4, 3}, {0, 3}, {1, 3}, {2, 3}, {3, 4}, {5, 4}})).Bytes({0xAA, 0xBB});
  TMemoryStream stream;
  stream.Write(data.Data().data(), static_cast<int64_t>(data.Size()));
  stream.SetPosition(0);
  DecodeFrame(frame, stream);
  EXPECT_EQ(stream.Position(), static_cast<int64_t>(data.Size()) - 2);
}

TEST(GifLzw, FillValueForPixelsTheDataDoesNotReach) {
  for (bool transparent : {true, false}) {
    TGifBuilder b;
    b.Header().Screen(4, 2);
    b.GraphicControl(transparent ? 0x01 : 0x00, 0, 7);
    b.ImageDescriptor(0, 0, 4, 2).ImageData(3, gif_writer::LzwEncode({1, 2, 3, 4}, 3)).Trailer();
    TRecordingPicture p;
    ASSERT_EQ(p.Load(b.Data()), "");
    const uint8_t fill = transparent ? 7 : 0;
    EXPECT_EQ(p.Pixels(0), (Bytes{1, 2, 3, 4, fill, fill, fill, fill})) << transparent;
    // The end code fills the data to its last bit, so the finishing request
    // finds no bits left.
    EXPECT_EQ(p.Messages(), Strings{"Decoder bit buffer under-run"});
  }
}

TEST(GifLzw, DataEndingEarlyLeavesTheFillAfterItsLastString) {
  // Long strings are copied in whole words; what they write past their end
  // must not stay when no later string covers it.
  Bytes pixels(2000);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(1 + i % 3);
  for (bool transparent : {true, false}) {
    TGifBuilder b;
    b.Header().Screen(10000, 1);
    b.GraphicControl(transparent ? 0x01 : 0x00, 0, 7);
    b.ImageDescriptor(0, 0, 10000, 1).ImageData(4, gif_writer::LzwEncode(pixels, 4)).Trailer();
    TRecordingPicture p;
    ASSERT_EQ(p.Load(b.Data()), "");
    Bytes expected = pixels;
    expected.resize(10000, transparent ? 7 : 0);
    EXPECT_EQ(p.Pixels(0), expected) << transparent;
  }
}

TEST(GifLzw, DataEndingAfterAnyCodeLeavesOnlyTheFillInEveryRowOrder) {
  // The data ends (end code) after any number of codes of random 1s and 2s,
  // in either row order, with no transparency, transparent index 0 or 3:
  // exactly the fill follows what those codes decoded.
  const int w = 7, h = 19;
  std::mt19937 random(7);
  Bytes display(w * h);
  for (uint8_t& v : display) v = static_cast<uint8_t>(1 + random() % 2);
  for (bool interlaced : {false, true}) {
    const Bytes dataOrder = interlaced ? gif_writer::InterlaceRows(display, w, h) : display;
    const auto codes = gif_writer::LzwCodes(dataOrder, 2);
    for (int fill : {-1, 0, 3}) {  // -1: no transparency, fill 0
      for (size_t kept = 2; kept + 1 < codes.size(); ++kept) {
        const std::string name = "interlaced " + std::to_string(interlaced) + " fill " + std::to_string(fill) +
                                 " codes " + std::to_string(kept);
        TCodePacker packer;
        for (size_t i = 0; i < kept; ++i) packer.Put(codes[i].first, codes[i].second);
        packer.Put(5, codes[kept].second);  // the end code
        TGifBuilder b;
        b.Header().ScreenWithColors(w, h, {{0, 0, 0}, {9, 9, 9}, {8, 8, 8}, {7, 7, 7}});
        if (fill >= 0) b.GraphicControl(0x01, 0, static_cast<uint8_t>(fill));
        b.ImageDescriptor(0, 0, w, h, interlaced ? 0x40 : 0).ImageData(2, packer.Bytes());
        TRecordingPicture p;
        ASSERT_EQ(p.Load(b.Data()), "") << name;
        const Bytes pixels = p.Pixels(0);
        const Bytes decoded = interlaced ? gif_writer::InterlaceRows(pixels, w, h) : pixels;
        size_t n = 0;
        while (n < decoded.size() && decoded[n] == dataOrder[n]) ++n;
        ASSERT_GE(n, kept - 1) << name;
        ASSERT_LT(n, decoded.size()) << name;
        const uint8_t expected = static_cast<uint8_t>(fill < 0 ? 0 : fill);
        for (size_t i = n; i < decoded.size(); ++i) ASSERT_EQ(decoded[i], expected) << name << " pixel " << i;
      }
    }
  }
}

TEST(GifLzw, InterlacedRowsLandInDisplayOrder) {
  // Row k of the data holds the value k.
  Bytes streamOrder(10);
  std::iota(streamOrder.begin(), streamOrder.end(), 0);
  TGifBuilder b = OneFrame(1, 10, 4, gif_writer::LzwEncode(streamOrder, 4), 255, 0x40);
  b.Trailer();
  TRecordingPicture p;
  ASSERT_EQ(p.Load(b.Data()), "");
  // Display rows 0, 8, 4, 2, 6, 1, 3, 5, 7, 9 receive data rows 0..9.
  EXPECT_EQ(p.Pixels(0), (Bytes{0, 5, 3, 6, 2, 7, 4, 8, 1, 9}));

  for (int h : {1, 2, 3, 7, 8, 9, 17}) {
    const int w = 3;
    Bytes display(static_cast<size_t>(w * h));
    for (size_t i = 0; i < display.size(); ++i) display[i] = static_cast<uint8_t>(i % 200 + 1);
    TGifBuilder g;
    g.Header().Screen(w, static_cast<uint16_t>(h)).Frame(0, 0, w, static_cast<uint16_t>(h), display, 8, true);
    TRecordingPicture q;
    ASSERT_EQ(q.Load(g.Data()), "");
    EXPECT_EQ(q.Pixels(0), display) << "height " << h;
  }
}

TEST(GifLzw, CodesAtAndAboveNextCode) {
  // clear, 1, then 6 = NextCode: the previous string plus its first pixel.
  // Then 9 while NextCode is 7: decoded from OldCode the same way.
  TGifBuilder b = OneFrame(8, 1, 2, Pack({{4, 3}, {1, 3}, {6, 3}, {2, 3}, {9, 4}, {5, 4}}));
  TRecordingPicture p;
  ASSERT_EQ(p.Load(b.Data()), "");
  // 1 | 1 1 | 2 | (2 + first pixel 2) -> 2 2 ; the rest is fill.
  EXPECT_EQ(p.Pixels(0), (Bytes{1, 1, 1, 2, 2, 2, 0, 0}));
}

TEST(GifLzw, ClearCodeEdges) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> codes;
    Bytes pixels;
  };
  const Case cases[] = {
      {"several clears in a row", {{4, 3}, {4, 3}, {4, 3}, {2, 3}, {3, 3}, {5, 3}}, {2, 3, 0, 0}},
      // The end code right after a clear is stored as a pixel (5), and
      // decoding goes on.
      {"end code right after a clear", {{4, 3}, {5, 3}, {1, 3}, {5, 3}}, {5, 1, 0, 0}},
      {"no leading clear", {{3, 3}, {2, 3}, {5, 3}}, {3, 2, 0, 0}},
      // A clear in the middle restores the width: 7 is defined after "1",
      // so "3" would be 4-bit without it.
      {"clear restores width", {{1, 3}, {2, 3}, {3, 3}, {4, 4}, {3, 3}, {5, 3}}, {1, 2, 3, 3}},
  };
  for (const Case& c : cases) {
    TGifBuilder b = OneFrame(4, 1, 2, Pack(c.codes));
    TRecordingPicture p;
    ASSERT_EQ(p.Load(b.Data()), "") << c.name;
    EXPECT_EQ(p.Pixels(0), c.pixels) << c.name;
  }
}

TEST(GifLzw, FullTableKeepsDecodingUntilAClear) {
  // Coded with a deferred clear the table fills up and stays full.
  std::mt19937 random(7);
  Bytes pixels(20000);
  for (auto& v : pixels) v = static_cast<uint8_t>(random() % 16);
  gif_writer::LzwOptions deferred;
  deferred.deferredClear = true;
  gif_writer::LzwOptions clearing;
  clearing.clearEvery = 7000;
  for (const auto& options : {deferred, clearing}) {
    TGifBuilder b = OneFrame(200, 100, 4, gif_writer::LzwEncode(pixels, 4, options));
    TRecordingPicture p;
    ASSERT_EQ(p.Load(b.Data()), "");
    EXPECT_EQ(p.Pixels(0), pixels);
    EXPECT_TRUE(p.warnings.empty());
  }
}

TEST(GifLzw, SubBlockSizesDoNotChangeThePixels) {
  std::mt19937 random(11);
  Bytes pixels(3000);
  for (auto& v : pixels) v = static_cast<uint8_t>(random() % 256);
  const Bytes data = gif_writer::LzwEncode(pixels, 8);
  for (int subBlock : {255, 2, 1, 3, 17}) {
    TGifBuilder b = OneFrame(60, 50, 8, data, subBlock);
    const size_t end = b.Size();
    b.Trailer();
    TRecordingPicture p;
    ASSERT_EQ(p.Load(b.Data()), "") << subBlock;
    EXPECT_EQ(p.Pixels(0), pixels) << "sub-blocks of " << subBlock;
    EXPECT_TRUE(p.warnings.empty()) << subBlock;
    EXPECT_EQ(p.stream.Position(), static_cast<int64_t>(end) + 1);
  }
}

TEST(GifLzw, SubBlockLongerThanTheStream) {
  Bytes pixels(50 * 40);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>((i * 7) % 251);
  const Bytes data = gif_writer::LzwEncode(pixels, 8);
  ASSERT_GT(data.size(), 60u);
  TGifBuilder b;
  b.Header().Screen(50, 40).ImageDescriptor(0, 0, 50, 40).Byte(8).Byte(200);
  b.Bytes(Bytes(data.begin(), data.begin() + 50));
  TRecordingPicture p;
  ASSERT_EQ(p.Load(b.Data()), "");
  // The 50 bytes are decoded; then the stream has ended, which is no warning.
  EXPECT_EQ(p.Messages(), (Strings{"Premature end of data"}));
  const Bytes got = p.Pixels(0);
  size_t decoded = 0;
  while (decoded < got.size() && got[decoded] == pixels[decoded]) ++decoded;
  EXPECT_GT(decoded, 40u);
  EXPECT_EQ(p.stream.Position(), p.stream.Size());
}

TEST(GifLzw, EndOfDataWithoutEndCode) {
  // 9 pixels, data for 2 and nothing else: two under-run warnings (the
  // request that ends the loop and the finishing request).
  TGifBuilder b = OneFrame(3, 3, 2, Pack({{4, 3}, {1, 3}, {2, 3}}));
  TRecordingPicture p;
  ASSERT_EQ(p.Load(b.Data()), "");
  EXPECT_EQ(p.Messages(), Strings(2, "Decoder bit buffer under-run"));
  const Bytes got = p.Pixels(0);
  EXPECT_EQ(got[0], 1);
  EXPECT_EQ(got[1], 2);
}

TEST(GifLzw, StreamEndingAtTheCodeSizeKeepsTheFill) {
  TGifBuilder b;
  b.Header().Screen(2, 2).GraphicControl(0x01, 0, 9).ImageDescriptor(0, 0, 2, 2).Byte(2);
  TRecordingPicture p;
  ASSERT_EQ(p.Load(b.Data()), "");
  EXPECT_EQ(p.Pixels(0), Bytes(4, 9));
  EXPECT_TRUE(p.warnings.empty());
}

TEST(GifLzw, CodeSizesOfTwelveAndMoreDecodeNothing) {
  for (uint8_t codeSize : {12, 13, 200, 255}) {
    TGifBuilder b = OneFrame(2, 2, codeSize, {0xFF, 0xFF, 0xFF, 0x12, 0x34});
    const size_t end = b.Size();
    b.Trailer();
    TRecordingPicture p;
    ASSERT_EQ(p.Load(b.Data()), "") << int(codeSize);
    EXPECT_EQ(p.Pixels(0), Bytes(4, 0));
    EXPECT_EQ(p.stream.Position(), static_cast<int64_t>(end) + 1);
    EXPECT_TRUE(p.warnings.empty());
  }
}

TEST(GifLzw, SmallCodeSizes) {
  // Code size 0: clear is 1, end 2, one literal 0; the width is 1 at first.
  TGifBuilder b;
  b.Header().Screen(4, 1).GraphicControl(0x01, 0, 9).ImageDescriptor(0, 0, 4, 1);
  b.ImageData(0, Pack({{1, 1}, {0, 1}, {0, 1}, {3, 2}, {2, 3}}));
  TRecordingPicture p;
  ASSERT_EQ(p.Load(b.Data()), "");
  EXPECT_EQ(p.Pixels(0), (Bytes{0, 0, 0, 0}));
  EXPECT_TRUE(p.warnings.empty());
  // Code size 11: literals above 255 are stored by their low 8 bits.
  TGifBuilder c = OneFrame(2, 1, 11, Pack({{2048, 12}, {0x1FF, 12}, {0x102, 12}, {2049, 12}}));
  ASSERT_EQ(p.Load(c.Data()), "");
  EXPECT_EQ(p.Pixels(0), (Bytes{0xFF, 0x02}));
}

TEST(GifLzw, CircularTableEntriesFailTheRead) {
  struct Case {
    const char* name;
    uint8_t codeSize;
    std::vector<std::pair<int, int>> codes;
  };
  const Case cases[] = {
      // 7 beyond NextCode 6 becomes OldCode, so entry 7 is made its own
      // prefix; reading 7 then walks it.
      {"entry refers to itself", 2, {{4, 3}, {1, 3}, {7, 3}, {1, 3}, {7, 4}}},
      // 20 beyond NextCode 18, then 19 built on it, then 20 built on 19.
      {"cycle of two entries", 4, {{16, 5}, {1, 5}, {20, 5}, {19, 5}, {0, 5}, {19, 5}}},
  };
  for (const Case& c : cases) {
    TGifBuilder b;
    b.Header().Screen(64, 64).Frame(0, 0, 2, 2, {1, 1, 1, 1}, 2);
    b.ImageDescriptor(0, 0, 64, 64).ImageData(c.codeSize, Pack(c.codes)).Trailer();
    TRecordingPicture p;
    EXPECT_EQ(p.Load(b.Data()), "Circular decoder table entry") << c.name;
    EXPECT_EQ(p.image.Frames().Count(), 1) << c.name;
    EXPECT_EQ(p.stream.Position(), 0);
  }
}

TEST(GifLzw, CircularEntryStopsWhereTheFailingCodeWas) {
  // The table walk fails in the first sub-block with pixels on the stack:
  // the finishing request pops one of them instead of reading on, so the
  // decode stops after that sub-block, before the length byte that promises
  // more than the stream holds (and would warn).
  const Bytes data{0x02, 0x04, 0xc0, 0x12, 0x0e, 0x13, 0x16, 0x5c, 0xda, 0x5a, 0x2e,
                   0x14, 0x13, 0x5d, 0x14, 0x4c, 0x53, 0x36, 0x94, 0x41, 0x2d};
  TGIFImage image;
  TGIFSubImage frame(&image);
  frame.ImageDescriptor.ImageWidth = 31;
  frame.ImageDescriptor.ImageHeight = 28;
  TMemoryStream stream;
  stream.Write(data.data(), static_cast<int64_t>(data.size()));
  stream.SetPosition(0);
  struct : TDecodeWarningSink {
    void Warning(const char* message) override { messages.emplace_back(message); }
    Strings messages;
  } warnings;
  try {
    DecodeFrame(frame, stream, warnings);
    ADD_FAILURE() << "the decode succeeded";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Circular decoder table entry");
  }
  EXPECT_EQ(stream.Position(), 6);
  EXPECT_TRUE(warnings.messages.empty());
}

TEST(GifLzw, DeinterlaceRowsMatchesTheWriter) {
  for (int h : {1, 2, 5, 8, 16, 33, 100}) {
    const int w = 2;
    Bytes display(static_cast<size_t>(w * h));
    for (size_t i = 0; i < display.size(); ++i) display[i] = static_cast<uint8_t>(i / w);
    Bytes rows = gif_writer::InterlaceRows(display, w, h);
    DeinterlaceRows(rows.data(), w, h);
    EXPECT_EQ(rows, display) << h;
  }
}

}  // namespace

// Frames of a picture read with CompactFrames: the read reports what an
// ordinary read reports, the pixels come back byte for byte from the kept
// image data, and nothing is reported a second time.
#include <gtest/gtest.h>

#include "gif/gif_extension_blocks.h"
#include "gif_test_support.h"
#include "tools/lib/gif_writer.h"

using namespace pellux;

namespace {

using gif_writer::TCodePacker;
using gif_writer::TGifBuilder;

Bytes Pattern(size_t count, int colours) {
  Bytes pixels(count);
  for (size_t i = 0; i < count; ++i) pixels[i] = static_cast<uint8_t>((i * 7 + i / 13) % colours);
  return pixels;
}

Bytes Pack(const std::vector<std::pair<int, int>>& codes) {
  TCodePacker packer;
  for (auto [code, width] : codes) packer.Put(code, width);
  return packer.Bytes();
}

struct Case {
  const char* name;
  Bytes gif;
};

std::vector<Case> Cases() {
  std::vector<Case> cases;
  {
    TGifBuilder b;
    b.Header().Screen(40, 30).Frame(0, 0, 40, 30, Pattern(1200, 256)).Frame(5, 5, 20, 10, Pattern(200, 4), 2);
    cases.push_back({"two frames", b.Trailer().Take()});
  }
  {
    TGifBuilder b;
    b.Header().Screen(9, 17).Frame(0, 0, 9, 17, Pattern(153, 16), 4, true);
    cases.push_back({"interlaced", b.Trailer().Take()});
  }
  {
    // Transparent index 3 fills what the data does not reach; the data
    // runs out without an end code (two under-run warnings).
    TGifBuilder b;
    b.Header().Screen(3, 3).GraphicControl(0x01, 10, 3).ImageDescriptor(0, 0, 3, 3);
    b.ImageData(2, Pack({{4, 3}, {1, 3}, {2, 3}}));
    cases.push_back({"cut short, transparent", b.Trailer().Take()});
  }
  {
    // The stream itself ends inside a sub-block.
    const Bytes data = gif_writer::LzwEncode(Pattern(2000, 251), 8);
    TGifBuilder b;
    b.Header().Screen(50, 40).ImageDescriptor(0, 0, 50, 40).Byte(8).Byte(200);
    b.Bytes(Bytes(data.begin(), data.begin() + 50));
    cases.push_back({"stream ends in the data", b.Take()});
  }
  return cases;
}

TEST(CompactFrames, ReadReportsTheSameAndPixelsComeBackExactly) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    TRecordingPicture plain;
    TRecordingPicture compact;
    compact.image.CompactFrames = true;
    ASSERT_EQ(plain.Load(c.gif), "");
    ASSERT_EQ(compact.Load(c.gif), "");
    EXPECT_EQ(compact.Messages(), plain.Messages());
    EXPECT_EQ(compact.stream.Position(), plain.stream.Position());
    EXPECT_EQ(compact.image.PixelBytesInUse(), plain.image.PixelBytesInUse());
    ASSERT_EQ(compact.image.Frames().Count(), plain.image.Frames().Count());
    const size_t warnings = compact.warnings.size();
    for (int i = 0; i < plain.image.Frames().Count(); ++i) {
      TGIFSubImage& frame = compact.Frame(i);
      EXPECT_TRUE(frame.IsCompact());
      if (i == 0) {
        // The first frame stays decoded for its first bitmap, and only that long.
        ASSERT_NE(frame.PixelData(), nullptr);
        EXPECT_EQ(compact.Pixels(0), plain.Pixels(0));
        frame.ReleaseDecodedPixels();
        ASSERT_NE(frame.PixelData(), nullptr);
        try {
          frame.AcquireBitmap();  // some cases have no colours to build with
        } catch (const Exception&) {
        }
        frame.FreeBitmap();
      }
      EXPECT_EQ(frame.PixelData(), nullptr);
      EXPECT_FALSE(frame.IsEmpty());
      EXPECT_EQ(frame.PixelDataSize(), plain.Frame(i).PixelDataSize());
      for (int round = 0; round < 2; ++round) {
        ASSERT_NE(frame.ReadablePixels(), nullptr);
        EXPECT_EQ(compact.Pixels(i), plain.Pixels(i));
        frame.ReleaseDecodedPixels();
        EXPECT_EQ(frame.PixelData(), nullptr);
      }
      TGIFImage elsewhere;
      TGIFSubImage copy(&elsewhere);
      copy.Assign(frame);
      ASSERT_NE(copy.PixelData(), nullptr);
      EXPECT_EQ(Bytes(copy.PixelData(), copy.PixelData() + copy.PixelDataSize()), plain.Pixels(i));
      EXPECT_EQ(frame.PixelData(), nullptr) << "the copy left the source decoded";
    }
    EXPECT_EQ(compact.warnings.size(), warnings) << "decoding again reported something";
    EXPECT_EQ(compact.image.PixelBytesInUse(), plain.image.PixelBytesInUse());
  }
}

TEST(CompactFrames, SharedBytesAreKeptOnceByTheFramesAndGoWithThem) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    TRecordingPicture plain;
    ASSERT_EQ(plain.Load(c.gif), "");
    // The picture starts after other bytes, as a payload section would.
    Bytes carried = {'x', 'y', 'z'};
    carried.insert(carried.end(), c.gif.begin(), c.gif.end());
    std::weak_ptr<const TByteStore> watched;
    TGIFImage image;
    image.CompactFrames = true;
    {
      TSharedBytes bytes = SharedHeapBytes(carried);
      watched = bytes;
      TSharedBytesStream stream(bytes);
      stream.SetPosition(3);
      image.LoadFromStream(stream);
    }
    EXPECT_FALSE(watched.expired()) << "the frames hold no reference to the bytes they came from";
    ASSERT_EQ(image.Frames().Count(), plain.image.Frames().Count());
    for (int i = 0; i < image.Frames().Count(); ++i) {
      TGIFSubImage& frame = *image.Frames().SubImages(i);
      frame.ReleaseKeptPixels();
      EXPECT_EQ(frame.PixelData(), nullptr);
      ASSERT_NE(frame.ReadablePixels(), nullptr);
      EXPECT_EQ(Bytes(frame.PixelData(), frame.PixelData() + frame.PixelDataSize()), plain.Pixels(i));
      frame.ReleaseDecodedPixels();
    }
    image.Clear();
    EXPECT_TRUE(watched.expired()) << "the bytes outlived the frames";
  }
}

TEST(CompactFrames, ANewSizeMakesAnOrdinaryFrameAndKeepsTheBudgetRight) {
  TGifBuilder b;
  b.Header().Screen(40, 30).Frame(0, 0, 40, 30, Pattern(1200, 256));
  TRecordingPicture p;
  p.image.CompactFrames = true;
  ASSERT_EQ(p.Load(b.Trailer().Take()), "");
  TGIFSubImage& frame = p.Frame(0);
  ASSERT_EQ(p.image.PixelBytesInUse(), 1200);

  frame.SetWidth(10);  // a new zero-filled buffer of 10 x 30
  EXPECT_FALSE(frame.IsCompact());
  ASSERT_NE(frame.PixelData(), nullptr);
  EXPECT_EQ(p.Pixels(0), Bytes(300, 0));
  EXPECT_EQ(p.image.PixelBytesInUse(), 300);
  frame.ReleaseDecodedPixels();  // an ordinary frame keeps its pixels
  EXPECT_NE(frame.PixelData(), nullptr);

  p.image.Clear();
  EXPECT_EQ(p.image.PixelBytesInUse(), 0);
}

TEST(CompactFrames, AnEmptiedCompactFrameGivesItsBudgetBack) {
  TGifBuilder b;
  b.Header().Screen(40, 30).Frame(0, 0, 40, 30, Pattern(1200, 256)).Frame(0, 0, 8, 8, Pattern(64, 256));
  TRecordingPicture p;
  p.image.CompactFrames = true;
  ASSERT_EQ(p.Load(b.Trailer().Take()), "");
  ASSERT_EQ(p.image.PixelBytesInUse(), 1264);
  p.Frame(1).ReadablePixels();  // one decoded, one encoded only
  p.Frame(0).Clear();
  EXPECT_EQ(p.image.PixelBytesInUse(), 64);
  EXPECT_TRUE(p.Frame(0).IsEmpty());
  EXPECT_EQ(p.Frame(0).ReadablePixels(), nullptr);
  p.Frame(1).Clear();
  EXPECT_EQ(p.image.PixelBytesInUse(), 0);
}

}  // namespace

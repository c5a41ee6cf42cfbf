// A picture read again reuses the buffers of the frames it replaces: the
// frames must read exactly as in a fresh picture, also where the data stops
// early and the pixels it does not reach are left as the zeros of a new
// buffer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gif/gif_image.h"
#include "tools/lib/gif_writer.h"

using namespace pellux;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Noise(size_t count, int seed) {
  Bytes pixels(count);
  uint32_t state = static_cast<uint32_t>(seed) * 2654435761u + 1;
  for (uint8_t& p : pixels) p = static_cast<uint8_t>((state = state * 1664525u + 1013904223u) >> 24);
  return pixels;
}

// Frames of the same size whose data covers only part of each.
Bytes FramesCutShort() {
  gif_writer::TGifBuilder b;
  b.Header().Screen(64, 64);
  for (int i = 0; i < 3; ++i) {
    const Bytes part = Noise(1000 + 500 * i, i);
    b.ImageDescriptor(0, 0, 64, 64).ImageData(8, gif_writer::LzwEncode(part, 8));
  }
  return b.Trailer().Take();
}

Bytes FullFrames() {
  gif_writer::TGifBuilder b;
  b.Header().Screen(64, 64);
  for (int i = 0; i < 4; ++i) b.Frame(0, 0, 64, 64, Noise(64 * 64, 10 + i));
  return b.Trailer().Take();
}

void Read(TGIFImage& image, const Bytes& gif) {
  TMemoryStream stream;
  stream.Write(gif.data(), static_cast<int64_t>(gif.size()));
  stream.SetPosition(0);
  image.LoadFromStream(stream);
}

std::vector<Bytes> FramePixels(TGIFImage& image) {
  std::vector<Bytes> frames;
  for (int i = 0; i < image.Frames().Count(); ++i) {
    TGIFSubImage& frame = *image.Frames().SubImages(i);
    const uint8_t* pixels = frame.ReadablePixels();
    frames.emplace_back(pixels, pixels + frame.PixelDataSize());
  }
  return frames;
}

}  // namespace

TEST(PixelPool, FramesReadIntoUsedBuffersReadAsFresh) {
  for (bool compact : {false, true}) {
    SCOPED_TRACE(compact ? "compact" : "plain");
    TGIFImage fresh;
    fresh.CompactFrames = compact;
    Read(fresh, FramesCutShort());
    const std::vector<Bytes> expected = FramePixels(fresh);
    ASSERT_EQ(expected.size(), 3u);
    EXPECT_EQ(expected[0][4000], 0);  // past the data

    TGIFImage reused;
    reused.CompactFrames = compact;
    Read(reused, FullFrames());
    Read(reused, FramesCutShort());
    EXPECT_EQ(FramePixels(reused), expected);
    Read(reused, FramesCutShort());
    EXPECT_EQ(FramePixels(reused), expected);
  }
}

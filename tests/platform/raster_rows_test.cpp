// The row roads must give, bit for bit, what the per-pixel road gives, for
// every copy they take: any source depth onto 32 bits, copied, ANDed or
// ORed, masked or not, stretched or not, clipped on every side.
#include <cstring>
#include <random>
#include <vector>

#include "platform/gdi/blit_rows.h"
#include "tests/platform/raster_fixture.h"

using namespace pellux;

namespace {

struct Scene {
  int sourceBits;
  int sw, sh;  // source bitmap size
  int dw, dh;  // destination bitmap size
};

// Random pixels; a 32-bit bitmap keeps its reserved bytes 0, as every
// writer does.
void randomise(TBitmapObject& bitmap, std::mt19937& random) {
  for (int y = 0; y < bitmap.Height(); ++y) {
    uint8_t* row = bitmap.Row(y);
    for (int i = 0; i < bitmap.Stride(); ++i)
      row[i] = bitmap.BitsPerPixel() == 32 && i % 4 == 3 ? 0 : uint8_t(random());
  }
  for (RGBQUAD& q : bitmap.colorTable) q = {uint8_t(random()), uint8_t(random()), uint8_t(random()), uint8_t(random())};
}

std::vector<uint8_t> bytesOf(TBitmapObject& bitmap) {
  std::vector<uint8_t> bytes;
  for (int y = 0; y < bitmap.Height(); ++y) bytes.insert(bytes.end(), bitmap.Row(y), bitmap.Row(y) + bitmap.Stride());
  return bytes;
}

TEST(RowCopies, MatchThePerPixelRoad) {
  std::mt19937 random(5);
  const uint32_t rops[] = {ropSrcCopy, ropSrcAnd, ropSrcPaint, ropDstCopy};
  const int stretchModes[] = {smColorOnColor, smHalftone, smBlackOnWhite};
  for (int round = 0; round < 1000; ++round) {
    const int bitsChoices[] = {1, 8, 24, 32};
    Scene s{bitsChoices[random() % 4], 1 + int(random() % 40), 1 + int(random() % 30), 1 + int(random() % 50),
            1 + int(random() % 40)};
    TScopedDc source(s.sw, s.sh, s.sourceBits);
    TScopedDc mask(s.sw + int(random() % 3), s.sh + int(random() % 3), 1);
    randomise(source.Pixels(), random);
    randomise(mask.Pixels(), random);
    // Masks of pictures are mostly whole bytes of kept or drawn pixels.
    if (random() % 2) {
      TBitmapObject& bits = mask.Pixels();
      for (int y = 0; y < bits.Height(); ++y)
        for (int i = 0; i < bits.Stride(); ++i)
          if (random() % 4) bits.Row(y)[i] = random() % 2 ? 0xFF : 0x00;
    }
    const HBITMAP maskBitmap = mask.bitmap;
    TScopedDc target(s.dw, s.dh, 32);
    randomise(target.Pixels(), random);
    SetTextColor(target.dc, random() & 0xFFFFFF);
    SetBkColor(target.dc, random() & 0xFFFFFF);
    SetStretchBltMode(target.dc, stretchModes[random() % 3]);
    const std::vector<uint8_t> before = bytesOf(target.Pixels());

    const int kind = int(random() % 3);  // 0 BitBlt, 1 StretchBlt, 2 MaskBlt
    const int x = int(random() % 60) - 10, y = int(random() % 50) - 10;
    const int w = 1 + int(random() % 60), h = 1 + int(random() % 50);
    const int sx = int(random() % 20) - 5, sy = int(random() % 20) - 5;
    const int sw = 1 + int(random() % 45), sh = 1 + int(random() % 35);
    const uint32_t rop = rops[random() % 4];
    // Half the time the copy pictures draw with: the source where the mask is 0.
    const uint32_t rop4 =
        random() % 2 ? MakeRop4(ropDstCopy, ropSrcCopy) : MakeRop4(rops[random() % 4], rops[random() % 4]);
    const int mx = int(random() % 6) - 2, my = int(random() % 6) - 2;
    auto draw = [&] {
      if (kind == 0) BitBlt(target.dc, x, y, w, h, source.dc, sx, sy, rop);
      if (kind == 1) StretchBlt(target.dc, x, y, w, h, source.dc, sx, sy, sw, sh, rop);
      if (kind == 2) MaskBlt(target.dc, x, y, w, h, source.dc, sx, sy, maskBitmap, mx, my, rop4);
    };
    SetRowCopiesEnabled(false);
    draw();
    const std::vector<uint8_t> perPixel = bytesOf(target.Pixels());
    std::memcpy(target.Pixels().Row(0), before.data(), before.size());
    SetRowCopiesEnabled(true);
    draw();
    ASSERT_EQ(bytesOf(target.Pixels()), perPixel)
        << "round " << round << " kind " << kind << " source bits " << s.sourceBits;
  }
}

}  // namespace

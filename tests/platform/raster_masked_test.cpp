// The single masked copy and the five-copy road through temporary bitmaps
// must give the same picture, stretched or not, clipped or not.
#include <vector>

#include "tests/platform/raster_fixture.h"

using namespace pellux;

namespace {
// Keeps the destination where the mask bit is 1, copies the source where it is 0.
constexpr uint32_t MaskedCopy = MakeRop4(ropDstCopy, ropSrcCopy);
// The operation for mask bit 0 sits in the top byte: CC from the source copy, above the
// destination copy's AA0029 for mask bit 1.
static_assert(MaskedCopy == 0xCCAA0029);

// The copy through a work bitmap and an inverted mask.
void fiveCopies(HDC dst, int x, int y, int w, int h, HDC src, int sw, int sh, HDC maskDc) {
  HDC work = CreateCompatibleDC(dst);
  HBITMAP workBitmap = CreateCompatibleBitmap(dst, sw, sh);
  HGDIOBJ oldWork = SelectObject(work, workBitmap);
  HDC inverse = CreateCompatibleDC(dst);
  HBITMAP inverseBitmap = CreateBitmap(sw, sh, 1, 1, nullptr);
  HGDIOBJ oldInverse = SelectObject(inverse, inverseBitmap);
  BitBlt(inverse, 0, 0, sw, sh, maskDc, 0, 0, ropNotSrcCopy);
  HPALETTE srcPalette = SelectPalette(src, SystemPalette16(), false);
  SelectPalette(src, srcPalette, false);
  HPALETTE oldPalette = SelectPalette(work, srcPalette, true);
  RealizePalette(work);
  // The inverse mask turns into black for 0 and white for 1 here. The AND that follows keeps the
  // source's colours under white and leaves black at the transparent pixels.
  BitBlt(work, 0, 0, sw, sh, inverse, 0, 0, ropSrcCopy);
  BitBlt(work, 0, 0, sw, sh, src, 0, 0, ropSrcAnd);
  // A bitmap has to leave its context before it is deleted, here and for the work bitmap below.
  SelectObject(inverse, oldInverse);
  DeleteObject(inverseBitmap);
  DeleteDC(inverse);
  // A one-bit source is painted in the destination's text colour for 0 and its background colour
  // for 1. Black and white make the AND clear the opaque pixels and keep the rest; the OR then
  // fills the cleared ones from the work bitmap. Other colours would tint the result.
  COLORREF text = SetTextColor(dst, 0x000000), back = SetBkColor(dst, 0xFFFFFF);
  StretchBlt(dst, x, y, w, h, maskDc, 0, 0, sw, sh, ropSrcAnd);
  StretchBlt(dst, x, y, w, h, work, 0, 0, sw, sh, ropSrcPaint);
  SetTextColor(dst, text);
  SetBkColor(dst, back);
  SelectObject(work, oldWork);
  DeleteObject(workBitmap);
  SelectPalette(work, oldPalette, false);
  DeleteDC(work);
}

struct TFrame {
  HDC src = nullptr, maskDc = nullptr;
  HBITMAP bitmap = nullptr, mask = nullptr;
  HGDIOBJ oldSrc = nullptr, oldMask = nullptr;
  static constexpr int W = 5, H = 4;
  TFrame() {
    RGBQUAD table[4] = {{0, 0, 255, 0}, {0, 255, 0, 0}, {255, 0, 0, 0}, {40, 50, 60, 0}};
    uint8_t* bits = nullptr;
    bitmap = CreateDIBSection(W, H, 8, table, 4, &bits);
    const int stride = TBitmapObject::StrideFor(W, 8);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) bits[y * stride + x] = uint8_t((x + 2 * y) % 4);
    // Mask rows are whole 16-bit words; 1 marks a transparent pixel.
    const uint8_t maskBits[H * 2] = {0b10001000, 0, 0b01010000, 0, 0, 0, 0b11111000, 0};
    mask = CreateBitmap(W, H, 1, 1, maskBits);
    src = CreateCompatibleDC(nullptr);
    oldSrc = SelectObject(src, bitmap);
    maskDc = CreateCompatibleDC(nullptr);
    oldMask = SelectObject(maskDc, mask);
  }
  ~TFrame() {
    SelectObject(src, oldSrc);
    SelectObject(maskDc, oldMask);
    DeleteDC(src);
    DeleteDC(maskDc);
    DeleteObject(bitmap);
    DeleteObject(mask);
  }
  bool Transparent(int x, int y) const { return LookupGdiObjectAs<TBitmapObject>(mask)->BitAt(x, y); }
  COLORREF Colour(int x, int y) const { return GetPixel(src, x, y); }
};

void paintBackground(TScopedDc& dc, int w, int h) {
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) SetPixel(dc.dc, x, y, MakeColor(uint8_t(x * 20), uint8_t(y * 30), 7));
}
}  // namespace

TEST(MaskedCopy, SingleCallMatchesFiveCopies) {
  TFrame frame;
  const int W = 9, H = 7;
  for (TPoint at : {TPoint{2, 1}, TPoint{-2, -1}, TPoint{6, 5}}) {
    TScopedDc one(W, H), five(W, H);
    paintBackground(one, W, H);
    paintBackground(five, W, H);
    // Route A borrows the mask: a 1 x 1 bitmap takes its place in the mask context.
    HBITMAP stand = CreateCompatibleBitmap(frame.src, 1, 1);
    HBITMAP maskBitmap = HandleCast<HBITMAP>(SelectObject(frame.maskDc, stand));
    ASSERT_TRUE(MaskBlt(one.dc, at.X, at.Y, TFrame::W, TFrame::H, frame.src, 0, 0, maskBitmap, 0, 0, MaskedCopy));
    SelectObject(frame.maskDc, maskBitmap);
    DeleteObject(stand);
    fiveCopies(five.dc, at.X, at.Y, TFrame::W, TFrame::H, frame.src, TFrame::W, TFrame::H, frame.maskDc);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        ASSERT_EQ(one.At(x, y), five.At(x, y)) << at.X << "," << at.Y << " at " << x << "," << y;
        int fx = x - at.X, fy = y - at.Y;
        bool inside = fx >= 0 && fy >= 0 && fx < TFrame::W && fy < TFrame::H;
        COLORREF expected = inside && !frame.Transparent(fx, fy) ? frame.Colour(fx, fy)
                                                                 : MakeColor(uint8_t(x * 20), uint8_t(y * 30), 7);
        ASSERT_EQ(one.At(x, y), expected) << x << "," << y;
      }
    EXPECT_EQ(GetTextColor(five.dc), 0x000000u);
    EXPECT_EQ(GetBkColor(five.dc), 0xFFFFFFu);
  }
}

TEST(MaskedCopy, StretchedFiveCopiesKeepTheMaskAligned) {
  TFrame frame;
  const int W = 12, H = 10;
  TScopedDc dst(W, H);
  paintBackground(dst, W, H);
  SetTextColor(dst.dc, 0x00FF00);
  SetBkColor(dst.dc, 0x0000FF);
  SetStretchBltMode(dst.dc, smColorOnColor);
  fiveCopies(dst.dc, 1, 1, 10, 8, frame.src, TFrame::W, TFrame::H, frame.maskDc);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      int fx = (x - 1) / 2, fy = (y - 1) / 2;
      bool inside = x >= 1 && y >= 1 && x < 11 && y < 9;
      COLORREF expected = inside && !frame.Transparent(fx, fy) ? frame.Colour(fx, fy)
                                                               : MakeColor(uint8_t(x * 20), uint8_t(y * 30), 7);
      ASSERT_EQ(dst.At(x, y), expected) << x << "," << y;
    }
  EXPECT_EQ(GetTextColor(dst.dc), 0x00FF00u);  // restored
  EXPECT_EQ(GetBkColor(dst.dc), 0x0000FFu);
}

TEST(MaskedCopy, WithoutMaskTheForegroundOperationApplies) {
  TFrame frame;
  TScopedDc dst(5, 4, 32, 0x101010);
  ASSERT_TRUE(MaskBlt(dst.dc, 0, 0, 5, 4, frame.src, 0, 0, nullptr, 0, 0, MaskedCopy));
  EXPECT_EQ(dst.At(0, 0), 0x101010u);  // the foreground keeps the destination
  HBITMAP colour = CreateDIBSection(5, 4, 32, nullptr, 0, nullptr);
  EXPECT_FALSE(MaskBlt(dst.dc, 0, 0, 5, 4, frame.src, 0, 0, colour, 0, 0, MaskedCopy));  // not a mask
  DeleteObject(colour);
}

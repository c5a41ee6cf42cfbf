// Raster operations, conversions, clipping and stretching, pixel-exact.
#include <cerrno>
#include <cstring>
#include <climits>

#include "platform/core/errors.h"
#include "tests/platform/raster_fixture.h"
#include "platform/os/error_text.h"

using namespace pellux;

TEST(RasterOps, TernaryOperationsOnColours) {
  const COLORREF s = 0x0FF0A5, d = 0x3C3C3C, p = 0x123456;
  struct Case { uint32_t rop; COLORREF expected; } cases[] = {
      {ropSrcCopy, s}, {ropSrcAnd, s & d}, {ropSrcPaint, s | d}, {ropSrcInvert, s ^ d},
      {ropNotSrcCopy, ~s & 0xFFFFFF}, {ropDstCopy, d}, {ropSrcErase, s & (~d & 0xFFFFFF)},
      {ropMergePaint, (~s | d) & 0xFFFFFF}, {ropPatCopy, p}, {ropPatInvert, p ^ d}, {ropDstInvert, ~d & 0xFFFFFF},
      {ropBlackness, 0}, {ropWhiteness, 0xFFFFFF}, {0x00E20746 /* source picks pattern or destination */, (s & p) | (~s & d)},
  };
  for (const Case& c : cases) {
    TScopedDc src(1, 1, 32, s), dst(1, 1, 32, d);
    SetDCBrushColor(dst.dc, p);
    ASSERT_TRUE(BitBlt(dst.dc, 0, 0, 1, 1, src.dc, 0, 0, c.rop));
    EXPECT_EQ(dst.At(0, 0), c.expected) << std::hex << c.rop;
  }
}

TEST(RasterOps, MonochromeAndColourConvertThroughTextAndBackground) {
  TScopedDc mono(2, 1, 1), colour(2, 1, 32);
  mono.SetBit(1, 0, true);
  SetTextColor(colour.dc, 0x0000FF);
  SetBkColor(colour.dc, 0xFF0000);
  BitBlt(colour.dc, 0, 0, 2, 1, mono.dc, 0, 0, ropSrcCopy);
  EXPECT_EQ(colour.At(0, 0), 0x0000FFu);  // 0 -> text colour
  EXPECT_EQ(colour.At(1, 0), 0xFF0000u);  // 1 -> background colour

  TScopedDc back(3, 1, 1);
  SetPixel(colour.dc, 0, 0, 0x123456);
  SetPixel(colour.dc, 1, 0, 0xABCDEF);
  SetBkColor(colour.dc, 0xABCDEF);  // the source's background colour gives 1
  BitBlt(back.dc, 0, 0, 2, 1, colour.dc, 0, 0, ropSrcCopy);
  EXPECT_FALSE(back.Pixels().BitAt(0, 0));
  EXPECT_TRUE(back.Pixels().BitAt(1, 0));

  TScopedDc other(2, 1, 1);
  BitBlt(other.dc, 0, 0, 2, 1, mono.dc, 0, 0, ropNotSrcCopy);  // mono to mono stays bits
  EXPECT_TRUE(other.Pixels().BitAt(0, 0));
  EXPECT_FALSE(other.Pixels().BitAt(1, 0));
}

TEST(RasterOps, EveryCopyClipsAgainstBothBitmaps) {
  TScopedDc src(4, 4, 32, 0x111111), dst(5, 5, 32, 0);
  SetPixel(src.dc, 3, 3, 0x222222);
  // Destination origin off the top-left, source origin off the bottom-right.
  EXPECT_TRUE(BitBlt(dst.dc, -2, -2, 100, 100, src.dc, 0, 0, ropSrcCopy));
  EXPECT_EQ(dst.At(0, 0), 0x111111u);
  EXPECT_EQ(dst.At(1, 1), 0x222222u);  // source (3,3)
  EXPECT_EQ(dst.At(2, 2), 0u);         // beyond the source: untouched
  EXPECT_TRUE(BitBlt(dst.dc, 3, 3, 10, 10, src.dc, -1, -1, ropSrcCopy));
  EXPECT_EQ(dst.At(3, 3), 0u);  // source (-1,-1) does not exist
  EXPECT_EQ(dst.At(4, 4), 0x111111u);
  EXPECT_TRUE(StretchBlt(dst.dc, -7, 2, 20, 20, src.dc, -3, -3, 8, 8, ropSrcCopy));
  EXPECT_TRUE(PatBlt(dst.dc, -10, -10, INT_MAX / 2, 11, ropWhiteness));
  EXPECT_EQ(dst.At(4, 0), 0xFFFFFFu);
  EXPECT_EQ(dst.At(4, 1), 0u);
  EXPECT_TRUE(BitBlt(dst.dc, 0, 0, 0, 0, src.dc, 0, 0, ropSrcCopy));
}

TEST(RasterOps, StretchModes) {
  TScopedDc src(4, 1, 32);
  const COLORREF row[4] = {0x000000, 0x000064, 0x0000C8, 0x000032};
  for (int x = 0; x < 4; ++x) SetPixel(src.dc, x, 0, row[x]);
  struct Case { int mode; int width; COLORREF expected[8]; } cases[] = {
      {smColorOnColor, 2, {0x64, 0x32}},                      // the middle pixel of each pair
      {smHalftone, 2, {0x32, 0x7D}},                          // averages
      {smBlackOnWhite, 2, {0x00, 0x00}},                      // AND
      {smWhiteOnBlack, 2, {0x64, 0xFA}},                      // OR
      {smColorOnColor, 8, {0, 0, 0x64, 0x64, 0xC8, 0xC8, 0x32, 0x32}},
      {smHalftone, 8, {0, 0, 0x64, 0x64, 0xC8, 0xC8, 0x32, 0x32}},
  };
  for (const Case& c : cases) {
    TScopedDc dst(c.width, 1, 32, 0xFFFFFF);
    SetStretchBltMode(dst.dc, c.mode);
    ASSERT_TRUE(StretchBlt(dst.dc, 0, 0, c.width, 1, src.dc, 0, 0, 4, 1, ropSrcCopy));
    for (int x = 0; x < c.width; ++x) EXPECT_EQ(dst.At(x, 0), c.expected[x]) << c.mode << " x=" << x;
  }
}

TEST(RasterOps, PalettesChangeNoPixel) {
  TScopedDc dst(1, 1, 32, 0x445566);
  PALETTEENTRY red{255, 0, 0, 0};
  HPALETTE palette = CreatePalette(&red, 1);
  HPALETTE old = SelectPalette(dst.dc, palette, false);
  EXPECT_EQ(old, GetStockPalette());
  EXPECT_EQ(RealizePalette(dst.dc), 0u);
  EXPECT_EQ(dst.At(0, 0), 0x445566u);
  SelectPalette(dst.dc, old, false);
  DeleteObject(palette);
  EXPECT_FALSE(DeleteObject(SystemPalette16()));  // stock
}

TEST(RasterObjects, SelectionCompatibilityAndLifetime) {
  // Everything created below must be gone again by the last line, which compares against this
  // count.
  size_t before = LiveGdiObjectCount();
  HDC dc = CreateCompatibleDC(nullptr);
  EXPECT_EQ(GetObjectType(dc), otMemoryDc);
  BITMAP info{};
  HBITMAP mono = CreateCompatibleBitmap(dc, 3, 3);  // a fresh context holds a monochrome bitmap
  ASSERT_TRUE(GetBitmapInfo(mono, &info));
  EXPECT_EQ(info.bmBitsPixel, 1);
  HBITMAP colour = CreateDIBSection(2, 2, 32, nullptr, 0, nullptr);
  HGDIOBJ stock = SelectObject(dc, colour);
  // The selected bitmap decides the depth: with the 32-bit section in place of the monochrome one,
  // the same call gives 32 bits.
  HBITMAP compatible = CreateCompatibleBitmap(dc, 1, 1);
  GetBitmapInfo(compatible, &info);
  EXPECT_EQ(info.bmBitsPixel, 32);
  EXPECT_FALSE(DeleteObject(colour));  // selected
  HDC other = CreateCompatibleDC(dc);
  EXPECT_EQ(SelectObject(other, colour), nullptr);  // one context at a time
  EXPECT_FALSE(DeleteObject(dc));                   // only DeleteDC ends a context
  // Selecting the stock bitmap again releases colour, which is what lets the DeleteObject below
  // succeed.
  SelectObject(dc, stock);
  EXPECT_TRUE(DeleteObject(colour));
  EXPECT_EQ(GetObjectType(colour), otNone);
  HDC screen = GetDC(nullptr);
  EXPECT_EQ(GetDeviceCaps(screen, capBitsPerPixel) * GetDeviceCaps(screen, capPlanes), 32);
  ReleaseDC(nullptr, screen);
  for (HGDIOBJ b : {mono, compatible}) DeleteObject(b);
  DeleteDC(other);
  DeleteDC(dc);
  EXPECT_EQ(GetObjectType(dc), otNone);
  EXPECT_EQ(LiveGdiObjectCount(), before);
}

TEST(RasterObjects, FailedCreationExplainsItselfThroughErrno) {
  HDC dc = CreateCompatibleDC(nullptr);
  // The texts are the C library's own for the error (they differ between
  // systems).
  struct Case { HBITMAP (*make)(HDC); int error; } cases[] = {
      {[](HDC d) { return CreateCompatibleBitmap(d, 0, 5); }, EINVAL},
      {[](HDC) { return CreateBitmap(-1, 5, 1, 1, nullptr); }, EINVAL},
      {[](HDC) { return CreateBitmap(4, 4, 1, 8, nullptr); }, EINVAL},
      {[](HDC) { return CreateDIBSection(100000, 100000, 32, nullptr, 0, nullptr); }, ENOMEM},
  };
  for (const Case& c : cases) {
    // Cleared so that an EINVAL left by the case before cannot pass for this one's.
    errno = 0;
    HBITMAP b = c.make(dc);
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(errno, c.error);
    try {
      // CheckSystemCall is given only false, so the text must come from errno; a return without a
      // throw is the failure.
      CheckSystemCall(b != nullptr);
      ADD_FAILURE();
    } catch (const EOutOfResources& e) {
      EXPECT_EQ(e.Message(), std::strerror(c.error));
    }
  }
  DeleteDC(dc);
}

TEST(RasterMath, MulDivRoundsToNearestIn64Bits) {
  // Halves round away from zero: -5 * 3 / -2 = 7.5 gives 8 and 3 * -2 / 4 = -1.5 gives -2. A zero
  // divisor or a quotient beyond int gives -1, yet INT_MAX * INT_MAX / INT_MAX fits, because only
  // the quotient has to.
  struct Case { int a, b, c, expected; } cases[] = {
      {1, 2, 3, 1},    {100, 2, 3, 67},         {1, 1, 2, 1},          {-1, 1, 2, -1},
      {3, -2, 4, -2},  {-5, 3, -2, 8},          {25, 200, 100, 50},    {7, 1, 0, -1},
      {0, 5, 0, -1},   {INT_MAX, INT_MAX, INT_MAX, INT_MAX},           {INT_MAX, 2, 1, -1},
      {65535, 65535, 65535, 65535},             {1, 2, 3 * 2, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expected) << c.a << "*" << c.b << "/" << c.c;
}

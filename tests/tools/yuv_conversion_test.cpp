#include "tools/lib/yuv_conversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace pellux;

namespace {

struct TYuv {
  double y, cb, cr;
};

// The BT.709 matrix at limited range, in floating point.
TYuv Bt709(double r, double g, double b) {
  const double luma = 0.2126 * r + 0.7152 * g + 0.0722 * b;
  return {16 + 219 * luma / 255, 128 + 224 * (b - luma) / 1.8556 / 255, 128 + 224 * (r - luma) / 1.5748 / 255};
}

double Red(uint32_t p) { return (p >> 16) & 0xFF; }
double Green(uint32_t p) { return (p >> 8) & 0xFF; }
double Blue(uint32_t p) { return p & 0xFF; }

struct TPlanes {
  TYuvPlanes view;
  std::vector<uint8_t> y, cb, cr;
  TPlanes(int width, int height, bool full) {
    const int cw = full ? width : width / 2, ch = full ? height : height / 2;
    y.assign(size_t(width) * height, 0);
    cb.assign(size_t(cw) * ch, 0);
    cr.assign(size_t(cw) * ch, 0);
    view.width = width;
    view.height = height;
    view.fullChroma = full;
    view.planes[0] = y.data(), view.planes[1] = cb.data(), view.planes[2] = cr.data();
    view.strides[0] = width, view.strides[1] = cw, view.strides[2] = cw;
  }
};

std::vector<uint32_t> Noise(int count) {
  std::vector<uint32_t> pixels(static_cast<size_t>(count));
  uint32_t state = 12345;
  for (uint32_t& p : pixels) {
    state = state * 1664525u + 1013904223u;
    p = state >> 8;
  }
  return pixels;
}

TEST(YuvConversion, EveryPixelIsTheMatrixRoundedToNearest) {
  // 4:4:4 shows each pixel's own chroma; the picture's extremes included.
  const int w = 64, h = 32;
  std::vector<uint32_t> pixels = Noise(w * h);
  const uint32_t extremes[] = {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF, 0xFF00FF};
  for (size_t i = 0; i < std::size(extremes); ++i) pixels[i] = extremes[i];
  TPlanes out(w, h, true);
  ConvertToBt709(pixels.data(), w, h, 0, out.view);
  for (int i = 0; i < w * h; ++i) {
    const TYuv want = Bt709(Red(pixels[i]), Green(pixels[i]), Blue(pixels[i]));
    ASSERT_LE(std::fabs(out.y[i] - want.y), 0.5001) << "pixel " << i;
    ASSERT_LE(std::fabs(out.cb[i] - want.cb), 0.5001) << "pixel " << i;
    ASSERT_LE(std::fabs(out.cr[i] - want.cr), 0.5001) << "pixel " << i;
  }
  EXPECT_EQ(out.y[0], 16);
  EXPECT_EQ(out.y[1], 235);
  EXPECT_EQ(out.cb[4], 240);  // blue
  EXPECT_EQ(out.cr[2], 240);  // red
}

TEST(YuvConversion, HalfChromaIsSitedOnTheEvenColumnsBetweenTheRows) {
  // Two rows of different colours per column: chroma of column 2i is the
  // mean of columns 2i-1, 2i, 2i+1 weighted 1, 2, 1 over both rows.
  const int w = 8, h = 2;
  std::vector<uint32_t> pixels = Noise(w * h);
  TPlanes out(w, h, false);
  ConvertToBt709(pixels.data(), w, h, 0, out.view);
  for (int i = 0; i < w / 2; ++i) {
    const int x = 2 * i, left = x > 0 ? x - 1 : 0;
    double r = 0, g = 0, b = 0;
    for (int row = 0; row < 2; ++row)
      for (auto [column, weight] : {std::pair{left, 1}, {x, 2}, {x + 1, 1}}) {
        const uint32_t p = pixels[size_t(row) * w + column];
        r += weight * Red(p) / 8, g += weight * Green(p) / 8, b += weight * Blue(p) / 8;
      }
    const TYuv want = Bt709(r, g, b);
    EXPECT_LE(std::fabs(out.cb[i] - want.cb), 0.5001) << "column " << x;
    EXPECT_LE(std::fabs(out.cr[i] - want.cr), 0.5001) << "column " << x;
  }
}

TEST(YuvConversion, PaddingTakesTheBackgroundAndPartsMatchTheWhole) {
  // A 5 x 3 picture in 6 x 4 planes: the last column and row are the
  // background's; converting the two row pairs apart gives the same planes.
  const int w = 5, h = 3;
  const uint32_t background = 0x2040E0;
  std::vector<uint32_t> pixels = Noise(w * h);
  for (bool full : {false, true}) {
    SCOPED_TRACE(full ? "4:4:4" : "4:2:0");
    TPlanes whole(6, 4, full), parts(6, 4, full);
    ConvertToBt709(pixels.data(), w, h, background, whole.view);
    ConvertToBt709(pixels.data(), w, h, background, parts.view, 0, 2);
    ConvertToBt709(pixels.data(), w, h, background, parts.view, 2, 4);
    EXPECT_EQ(whole.y, parts.y);
    EXPECT_EQ(whole.cb, parts.cb);
    EXPECT_EQ(whole.cr, parts.cr);
    const TYuv pad = Bt709(Red(background), Green(background), Blue(background));
    for (int x = 0; x < 6; ++x) EXPECT_EQ(whole.y[3 * 6 + x], std::lround(pad.y)) << "bottom row, column " << x;
    for (int y = 0; y < 4; ++y) EXPECT_EQ(whole.y[size_t(y) * 6 + 5], std::lround(pad.y)) << "right column, row " << y;
    const TYuv inside = Bt709(Red(pixels[0]), Green(pixels[0]), Blue(pixels[0]));
    EXPECT_EQ(whole.y[0], std::lround(inside.y));
  }
}

}  // namespace

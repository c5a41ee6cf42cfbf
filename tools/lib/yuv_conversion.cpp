#include "tools/lib/yuv_conversion.h"

#include <cstddef>
#include <vector>

namespace pellux {

namespace {

// Fixed point with 16 fraction bits: every coefficient rounded once, far
// below half a code value over the 0-255 range of a channel.
constexpr int kShift = 16;

constexpr int Fixed(double value) {
  return value >= 0 ? int(value * (1 << kShift) + 0.5) : -int(-value * (1 << kShift) + 0.5);
}

constexpr double kKr = 0.2126, kKb = 0.0722, kKg = 1 - kKr - kKb;
constexpr double kLumaScale = 219.0 / 255.0, kChromaScale = 224.0 / 255.0;

constexpr int kYr = Fixed(kLumaScale * kKr), kYg = Fixed(kLumaScale * kKg), kYb = Fixed(kLumaScale * kKb);
// Cb = (B - Y) / (2 (1 - Kb)), Cr = (R - Y) / (2 (1 - Kr)), both scaled.
constexpr int kCbR = Fixed(-kChromaScale * kKr / (2 * (1 - kKb)));
constexpr int kCbG = Fixed(-kChromaScale * kKg / (2 * (1 - kKb)));
constexpr int kCbB = Fixed(kChromaScale * 0.5);
constexpr int kCrR = Fixed(kChromaScale * 0.5);
constexpr int kCrG = Fixed(-kChromaScale * kKg / (2 * (1 - kKr)));
constexpr int kCrB = Fixed(-kChromaScale * kKb / (2 * (1 - kKr)));

inline int Red(uint32_t p) { return int((p >> 16) & 0xFF); }
inline int Green(uint32_t p) { return int((p >> 8) & 0xFF); }
inline int Blue(uint32_t p) { return int(p & 0xFF); }

void LumaRow(const uint32_t* row, int width, uint8_t* out) {
  constexpr int offset = (16 << kShift) + (1 << (kShift - 1));
  for (int x = 0; x < width; ++x) {
    const uint32_t p = row[x];
    out[x] = uint8_t((kYr * Red(p) + kYg * Green(p) + kYb * Blue(p) + offset) >> kShift);
  }
}

// `weightShift`: log2 of the weights summed into r, g and b.
inline void Chroma(int r, int g, int b, int weightShift, uint8_t& cb, uint8_t& cr) {
  const int shift = kShift + weightShift;
  const int offset = (128 << shift) + (1 << (shift - 1));
  cb = uint8_t((kCbR * r + kCbG * g + kCbB * b + offset) >> shift);
  cr = uint8_t((kCrR * r + kCrG * g + kCrB * b + offset) >> shift);
}

void FullChromaRow(const uint32_t* row, int width, uint8_t* cb, uint8_t* cr) {
  for (int x = 0; x < width; ++x) Chroma(Red(row[x]), Green(row[x]), Blue(row[x]), 0, cb[x], cr[x]);
}

// Chroma of columns 2i, from the row pair: columns 2i-1, 2i, 2i+1 weighted
// 1, 2, 1 (the first column stands in for the one left of it), both rows
// alike.
void HalfChromaRow(const uint32_t* top, const uint32_t* bottom, int width, uint8_t* cb, uint8_t* cr) {
  auto at = [&](int x, int left) {
    const uint32_t a = top[left], b = top[x], c = top[x + 1];
    const uint32_t d = bottom[left], e = bottom[x], f = bottom[x + 1];
    const int r = Red(a) + 2 * Red(b) + Red(c) + Red(d) + 2 * Red(e) + Red(f);
    const int g = Green(a) + 2 * Green(b) + Green(c) + Green(d) + 2 * Green(e) + Green(f);
    const int bl = Blue(a) + 2 * Blue(b) + Blue(c) + Blue(d) + 2 * Blue(e) + Blue(f);
    Chroma(r, g, bl, 3, cb[x / 2], cr[x / 2]);
  };
  at(0, 0);
  for (int x = 2; x < width; x += 2) at(x, x - 1);
}

// Rows of the padded picture: the picture's own where no padding is
// needed, else a copy with the background beside it.
class TPaddedRows {
public:
  TPaddedRows(const uint32_t* pixels, int width, int height, uint32_t background, int paddedWidth)
      : pixels_(pixels), width_(width), height_(height), paddedWidth_(paddedWidth),
        blank_(std::size_t(paddedWidth), background), scratch_(width < paddedWidth ? 2 * std::size_t(paddedWidth) : 0, background) {}

  // `slot` 0 or 1: two rows can be held at once.
  const uint32_t* Row(int y, int slot) {
    if (y >= height_) return blank_.data();
    const uint32_t* row = pixels_ + std::size_t(y) * std::size_t(width_);
    if (width_ == paddedWidth_) return row;
    uint32_t* copy = scratch_.data() + std::size_t(slot) * std::size_t(paddedWidth_);
    for (int x = 0; x < width_; ++x) copy[x] = row[x];
    return copy;  // the padding was filled once, on construction
  }

private:
  const uint32_t* pixels_;
  int width_, height_, paddedWidth_;
  std::vector<uint32_t> blank_;
  std::vector<uint32_t> scratch_;
};

}  // namespace

void ConvertToBt709(const uint32_t* pixels, int width, int height, uint32_t background, const TYuvPlanes& out,
                    int firstRow, int endRow) {
  TPaddedRows rows(pixels, width, height, background & 0xFFFFFF, out.width);
  if (out.fullChroma) {
    for (int y = firstRow; y < endRow; ++y) {
      const uint32_t* row = rows.Row(y, 0);
      LumaRow(row, out.width, out.planes[0] + std::size_t(y) * out.strides[0]);
      FullChromaRow(row, out.width, out.planes[1] + std::size_t(y) * out.strides[1],
                    out.planes[2] + std::size_t(y) * out.strides[2]);
    }
    return;
  }
  for (int y = firstRow; y < endRow; y += 2) {
    const uint32_t* top = rows.Row(y, 0);
    const uint32_t* bottom = rows.Row(y + 1, 1);
    LumaRow(top, out.width, out.planes[0] + std::size_t(y) * out.strides[0]);
    LumaRow(bottom, out.width, out.planes[0] + std::size_t(y + 1) * out.strides[0]);
    HalfChromaRow(top, bottom, out.width, out.planes[1] + std::size_t(y / 2) * out.strides[1],
                  out.planes[2] + std::size_t(y / 2) * out.strides[2]);
  }
}

}  // namespace pellux

// Pixel stores and contexts: the one place that knows how each format packs
// its pixels, so every copy reads and writes through the same rules.
#include "platform/gdi/surface.h"

#include <algorithm>
#include <climits>
#include <new>

namespace pellux {

namespace {
COLORREF fromQuad(const RGBQUAD& q) {
  return static_cast<COLORREF>(q.rgbRed) | (static_cast<COLORREF>(q.rgbGreen) << 8) |
         (static_cast<COLORREF>(q.rgbBlue) << 16);
}

std::vector<RGBQUAD> defaultTable(int bpp) {
  if (bpp == 1) return {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}};
  if (bpp == 8) return std::vector<RGBQUAD>(256, RGBQUAD{0, 0, 0, 0});
  return {};
}
}  // namespace

TBitmapObject::TBitmapObject(int width, int height, int bitsPerPixel) { Reset(width, height, bitsPerPixel); }

TBitmapObject::TBitmapObject(uint32_t* pixels, int width, int height, int strideBytes)
    : width_(width), height_(height), bpp_(32), stride_(strideBytes), base_(reinterpret_cast<uint8_t*>(pixels)) {}

void TBitmapObject::Reset(int width, int height, int bitsPerPixel) {
  width_ = width;
  height_ = height;
  bpp_ = bitsPerPixel;
  stride_ = StrideFor(width, bitsPerPixel);
  colorTable = defaultTable(bitsPerPixel);
  allocate();
}

std::unique_ptr<TBitmapObject> TBitmapObject::Clone() const {
  auto copy = std::make_unique<TBitmapObject>(width_, height_, bpp_);
  copy->colorTable = colorTable;
  copy->dibSection = dibSection;
  for (int y = 0; y < height_; ++y) std::copy_n(Row(y), stride_, copy->Row(y));
  return copy;
}

void TBitmapObject::NoteWritten(int left, int top, int right, int bottom) {
  left = std::max(left, 0), top = std::max(top, 0);
  right = std::min(right, width_), bottom = std::min(bottom, height_);
  if (right <= left || bottom <= top) return;
  if (written_.IsEmpty()) {
    written_ = Rect(left, top, right, bottom);
    return;
  }
  written_ = Rect(std::min(written_.Left, left), std::min(written_.Top, top), std::max(written_.Right, right),
                  std::max(written_.Bottom, bottom));
}

TRect TBitmapObject::TakeWritten() {
  TRect area = written_;
  written_ = TRect{};
  return area;
}

void TBitmapObject::allocate() {
  owned_.reset();
  base_ = nullptr;
  const size_t bytes = static_cast<size_t>(stride_) * static_cast<size_t>(height_);
  if (bytes == 0) return;
  owned_.reset(static_cast<uint8_t*>(std::calloc(bytes, 1)));
  if (!owned_) throw std::bad_alloc();
  base_ = owned_.get();
}

COLORREF TBitmapObject::ColorAt(int x, int y) const {
  const uint8_t* row = Row(y);
  switch (bpp_) {
    case 1: return fromQuad(colorTable[BitAt(x, y) ? 1 : 0]);
    case 8: return fromQuad(colorTable[row[x]]);
    case 24: {
      const uint8_t* p = row + x * 3;
      return MakeColor(p[2], p[1], p[0]);
    }
    default: {
      const uint8_t* p = row + x * 4;
      return MakeColor(p[2], p[1], p[0]);
    }
  }
}

void TBitmapObject::SetBit(int x, int y, bool on) {
  uint8_t& byte = Row(y)[x >> 3];
  uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
  byte = on ? (byte | bit) : (byte & ~bit);
}

uint8_t TBitmapObject::NearestIndex(COLORREF color) const {
  int best = 0;
  long bestDistance = LONG_MAX;
  for (size_t i = 0; i < colorTable.size(); ++i) {
    const RGBQUAD& q = colorTable[i];
    long dr = long(RedOf(color)) - q.rgbRed, dg = long(GreenOf(color)) - q.rgbGreen,
         db = long(BlueOf(color)) - q.rgbBlue;
    long distance = dr * dr + dg * dg + db * db;
    if (distance < bestDistance) {
      bestDistance = distance;
      best = static_cast<int>(i);
      if (distance == 0) break;
    }
  }
  return static_cast<uint8_t>(best);
}

void TBitmapObject::StoreColor(int x, int y, COLORREF color) {
  uint8_t* row = Row(y);
  switch (bpp_) {
    case 1: SetBit(x, y, NearestIndex(color) != 0); break;
    case 8: row[x] = NearestIndex(color); break;
    case 24: {
      uint8_t* p = row + x * 3;
      p[0] = BlueOf(color), p[1] = GreenOf(color), p[2] = RedOf(color);
      break;
    }
    default: {
      uint8_t* p = row + x * 4;
      p[0] = BlueOf(color), p[1] = GreenOf(color), p[2] = RedOf(color), p[3] = 0;
      break;
    }
  }
}

int TDcObject::BitsPerPixel() const {
  TBitmapObject* surface = Surface();
  if (surface && !surface->stock) return surface->BitsPerPixel();
  return kind_ == otDc ? ScreenBitsPerPixel : 1;
}

}  // namespace pellux

// Reads outside bytes: every offset and size is checked in 64 bits before a
// byte is touched or anything is allocated.
#include "platform/gdi/bitmap_image.h"

#include <cstring>

#include "platform/core/errors.h"

namespace pellux {

namespace {
// Turns a bitmap image held in memory into a checked view and turns a bitmap back into such bytes.
// Decoding reads the header fields first, then copies the colour table, and leaves the pixel rows
// where they lie, so the caller's buffer must outlive the view. Encoding lays down the same fields
// in the same order. Both go through little-endian helpers, and every rejected input ends in one
// exception.
constexpr const char* SInvalidBitmap = "Bitmap image is not valid";
constexpr int64_t MaxPixelBytes = int64_t(1) << 30;

[[noreturn]] void invalid() { throw EInvalidGraphic(SInvalidBitmap); }

// The top byte is widened before its shift, since a value of 128 or more would otherwise move into
// the sign bit of an int.
uint32_t u32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
uint16_t u16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
void put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
void put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}
}  // namespace

DecodedBitmapImage DecodeBitmapImage(const uint8_t* data, size_t size) {
  if (!data || size < 14 + 40 || data[0] != 'B' || data[1] != 'M') invalid();
  uint32_t pixelOffset = u32(data + 10);
  uint32_t headerSize = u32(data + 14);
  if (headerSize < 40 || int64_t(14) + headerSize > int64_t(size)) invalid();
  int32_t width = int32_t(u32(data + 18));
  int32_t height = int32_t(u32(data + 22));
  uint16_t planes = u16(data + 26), bits = u16(data + 28);
  uint32_t compression = u32(data + 30), colorsUsed = u32(data + 46);
  if (planes != 1 || compression != 0) invalid();
  if (bits != 1 && bits != 8 && bits != 24 && bits != 32) invalid();
  if (width <= 0 || height == 0 || height == INT32_MIN) invalid();
  bool topDown = height < 0;
  int rowsCount = topDown ? -height : height;

  DecodedBitmapImage image;
  image.width = width;
  image.height = rowsCount;
  image.bitsPerPixel = bits;
  if (bits <= 8) {
    uint32_t maxColors = 1u << bits;
    uint32_t count = colorsUsed == 0 ? maxColors : colorsUsed;
    if (count > maxColors) invalid();
    int64_t tableStart = 14 + int64_t(headerSize);
    if (tableStart + int64_t(count) * 4 > int64_t(size)) invalid();
    image.colorTable.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t* q = data + tableStart + 4 * i;
      image.colorTable[i] = RGBQUAD{q[0], q[1], q[2], 0};
    }
  }
  int64_t stride = TBitmapObject::StrideFor(width, bits);
  int64_t pixelBytes = stride * rowsCount;
  if (pixelBytes > MaxPixelBytes || int64_t(pixelOffset) + pixelBytes > int64_t(size)) invalid();
  image.pixels = data + pixelOffset;
  image.stride = stride;
  image.topDown = topDown;
  return image;
}

std::vector<uint8_t> EncodeBitmapImage(const TBitmapObject& bitmap) {
  uint32_t tableBytes = uint32_t(bitmap.colorTable.size() * 4);
  uint32_t pixelBytes = uint32_t(bitmap.Stride()) * uint32_t(bitmap.Height());
  uint32_t offset = 14 + 40 + tableBytes;
  std::vector<uint8_t> out;
  out.reserve(offset + pixelBytes);
  out.push_back('B');
  out.push_back('M');
  put32(out, offset + pixelBytes);
  put32(out, 0);
  put32(out, offset);
  put32(out, 40);
  put32(out, uint32_t(bitmap.Width()));
  put32(out, uint32_t(bitmap.Height()));
  put16(out, 1);
  put16(out, uint16_t(bitmap.BitsPerPixel()));
  for (int i = 0; i < 4; ++i) put32(out, 0);
  put32(out, uint32_t(bitmap.colorTable.size()));
  put32(out, 0);
  for (const RGBQUAD& q : bitmap.colorTable) {
    out.push_back(q.rgbBlue);
    out.push_back(q.rgbGreen);
    out.push_back(q.rgbRed);
    out.push_back(0);
  }
  for (int y = bitmap.Height() - 1; y >= 0; --y)
    out.insert(out.end(), bitmap.Row(y), bitmap.Row(y) + bitmap.Stride());
  return out;
}

}  // namespace pellux

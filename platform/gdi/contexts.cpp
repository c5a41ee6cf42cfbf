// Creating, selecting and ending contexts and bitmaps, with the rules the
// drawing code relies on: a fresh memory context holds a 1 x 1 monochrome
// bitmap, a bitmap lives in one context at a time and cannot be deleted
// while it is there, and a failed creation says why through errno.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <new>

#include "platform/gdi/raster.h"

namespace pellux {

namespace {
// The limit is 1 GiB of pixel rows; sizeOk refuses anything above it before memory is asked for.
constexpr int64_t MaxBitmapBytes = int64_t(1) << 30;

class TStockPalette : public TPaletteObject {
public:
  using TPaletteObject::TPaletteObject;
  bool Deletable() const override { return false; }
};

HPALETTE makeStockPalette(std::initializer_list<COLORREF> colors) {
  std::vector<PALETTEENTRY> entries;
  for (COLORREF c : colors) entries.push_back({RedOf(c), GreenOf(c), BlueOf(c), 0});
  return HandleCast<HPALETTE>(RegisterStockGdiObject(std::make_unique<TStockPalette>(std::move(entries))));
}

HBITMAP stockBitmap() {
  static HBITMAP handle = [] {
    auto bitmap = std::make_unique<TBitmapObject>(1, 1, 1);
    bitmap->stock = true;
    return HandleCast<HBITMAP>(RegisterStockGdiObject(std::move(bitmap)));
  }();
  return handle;
}

TDcObject* dcOf(HDC dc) { return LookupGdiObjectAs<TDcObject>(dc); }

bool sizeOk(int width, int height, int bpp) {
  if (width <= 0 || height <= 0) {
    errno = EINVAL;
    return false;
  }
  if (int64_t(TBitmapObject::StrideFor(width, bpp)) * height > MaxBitmapBytes) {
    errno = ENOMEM;
    return false;
  }
  return true;
}

HBITMAP registerBitmap(int width, int height, int bpp) {
  if (!sizeOk(width, height, bpp)) return nullptr;
  try {
    auto bitmap = std::make_unique<TBitmapObject>(width, height, bpp);
    return HandleCast<HBITMAP>(RegisterGdiObject(std::move(bitmap)));
  } catch (const std::bad_alloc&) {
    errno = ENOMEM;
    return nullptr;
  }
}

HDC newContext(GdiObjectType kind) {
  auto dc = std::make_unique<TDcObject>(kind);
  dc->bitmap = stockBitmap();
  dc->palette = GetStockPalette();
  return HandleCast<HDC>(RegisterGdiObject(std::move(dc)));
}
}  // namespace

HPALETTE GetStockPalette() {
  static HPALETTE handle = makeStockPalette(
      {0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0xC0C0C0, 0xC0DCC0, 0xF0CAA6,
       0xF0FBFF, 0xA4A0A0, 0x808080, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF});
  return handle;
}

// The stock palette's colours without 0xC0DCC0, 0xF0CAA6, 0xF0FBFF and 0xA4A0A0, which leaves 16
// of its 20 in the same order.
HPALETTE SystemPalette16() {
  static HPALETTE handle =
      makeStockPalette({0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0xC0C0C0,
                        0x808080, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF});
  return handle;
}

// The reference is only checked for being a live context; nothing is taken over from it. Null is
// accepted.
HDC CreateCompatibleDC(HDC reference) {
  if (reference && !dcOf(reference)) {
    errno = EINVAL;
    return nullptr;
  }
  return newContext(otMemoryDc);
}

HDC GetDC(void*) { return newContext(otDc); }

int ReleaseDC(void*, HDC dc) { return DeleteDC(dc) ? 1 : 0; }

HDC CreateSurfaceDC(uint32_t* pixels, int width, int height, int strideBytes) {
  if (!pixels || width <= 0 || height <= 0 || strideBytes < width * 4) {
    errno = EINVAL;
    return nullptr;
  }
  HBITMAP surface = HandleCast<HBITMAP>(RegisterGdiObject(std::make_unique<TBitmapObject>(pixels, width, height, strideBytes)));
  HDC dc = newContext(otDc);
  SelectObject(dc, surface);
  dcOf(dc)->fixedSurface = true;
  return dc;
}

bool DeleteDC(HDC dc) {
  TDcObject* object = dcOf(dc);
  if (!object) return false;
  HBITMAP surface = object->bitmap;
  if (auto* bitmap = object->Surface()) bitmap->selectedInto = nullptr;
  bool fixed = object->fixedSurface;
  DestroyGdiObject(dc);
  if (fixed) DeleteObject(surface);  // the surface of a window context is its own
  return true;
}

int GetDeviceCaps(HDC dc, int index) {
  TDcObject* object = dcOf(dc);
  if (!object) return 0;
  if (index == capBitsPerPixel) return object->BitsPerPixel();
  if (index == capPlanes) return 1;
  return 0;
}

HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height) {
  TDcObject* object = dcOf(dc);
  if (!object) {
    errno = EINVAL;
    return nullptr;
  }
  int bpp = object->BitsPerPixel();
  HBITMAP handle = registerBitmap(width, height, bpp);
  if (handle && bpp == 8)
    if (TBitmapObject* source = object->Surface())
      LookupGdiObjectAs<TBitmapObject>(handle)->colorTable = source->colorTable;
  return handle;
}

HBITMAP CreateBitmap(int width, int height, unsigned planes, unsigned bitsPerPixel, const void* bits) {
  if (planes != 1 || (bitsPerPixel != 1 && bitsPerPixel != 24 && bitsPerPixel != 32)) {
    errno = EINVAL;
    return nullptr;
  }
  int bpp = static_cast<int>(bitsPerPixel);
  HBITMAP handle = registerBitmap(width, height, bpp);
  if (handle && bits) {
    TBitmapObject* bitmap = LookupGdiObjectAs<TBitmapObject>(handle);
    size_t rowBytes = (static_cast<size_t>(width) * bpp + 15) / 16 * 2;
    size_t used = (static_cast<size_t>(width) * bpp + 7) / 8;
    for (int y = 0; y < height; ++y)
      std::memcpy(bitmap->Row(y), static_cast<const uint8_t*>(bits) + rowBytes * y, used);
    if (bpp == 32)  // the fourth byte is not part of the colour
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) bitmap->Row(y)[x * 4 + 3] = 0;
  }
  return handle;
}

HBITMAP CreateDIBSection(int width, int height, int bitsPerPixel, const RGBQUAD* table, int tableCount,
                         uint8_t** bits) {
  if (bitsPerPixel != 1 && bitsPerPixel != 8 && bitsPerPixel != 24 && bitsPerPixel != 32) {
    errno = EINVAL;
    return nullptr;
  }
  HBITMAP handle = registerBitmap(width, height, bitsPerPixel);
  if (!handle) return nullptr;
  TBitmapObject* bitmap = LookupGdiObjectAs<TBitmapObject>(handle);
  bitmap->dibSection = true;
  if (table && !bitmap->colorTable.empty()) {
    size_t n = std::min(bitmap->colorTable.size(), static_cast<size_t>(std::max(tableCount, 0)));
    std::fill(bitmap->colorTable.begin(), bitmap->colorTable.end(), RGBQUAD{0, 0, 0, 0});
    std::copy_n(table, n, bitmap->colorTable.begin());
  }
  if (bits) *bits = bitmap->Row(0);
  return handle;
}

bool GetBitmapInfo(HBITMAP handle, BITMAP* out) {
  TBitmapObject* bitmap = LookupGdiObjectAs<TBitmapObject>(handle);
  if (!bitmap || !out) return false;
  *out = BITMAP{bitmap->Width(), bitmap->Height(), bitmap->Stride(), 1, bitmap->BitsPerPixel()};
  return true;
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
  TDcObject* context = dcOf(dc);
  if (!context) return nullptr;
  if (GetObjectType(object) == otPalette) return SelectPalette(dc, HandleCast<HPALETTE>(object), false);
  TBitmapObject* bitmap = LookupGdiObjectAs<TBitmapObject>(object);
  if (!bitmap || context->fixedSurface) return nullptr;
  if (object == context->bitmap) return object;
  HDC expected = nullptr;
  if (!bitmap->stock && !bitmap->selectedInto.compare_exchange_strong(expected, dc)) return nullptr;
  HBITMAP previous = context->bitmap;
  if (TBitmapObject* old = context->Surface()) old->selectedInto = nullptr;
  context->bitmap = HandleCast<HBITMAP>(object);
  return previous;
}

HPALETTE SelectPalette(HDC dc, HPALETTE palette, bool) {
  TDcObject* context = dcOf(dc);
  if (!context || GetObjectType(palette) != otPalette) return nullptr;
  HPALETTE previous = context->palette;
  context->palette = palette;
  return previous;
}

// Realising changes no state and reports 0 remapped entries.
unsigned RealizePalette(HDC) { return 0; }

namespace {
template <class Field>
COLORREF exchange(HDC dc, Field TDcObject::*field, COLORREF value) {
  TDcObject* context = dcOf(dc);
  if (!context) return kInvalidColor;
  COLORREF previous = context->*field;
  context->*field = value & 0xFFFFFF;
  return previous;
}
}  // namespace

COLORREF SetTextColor(HDC dc, COLORREF color) { return exchange(dc, &TDcObject::textColor, color); }
COLORREF SetBkColor(HDC dc, COLORREF color) { return exchange(dc, &TDcObject::bkColor, color); }
COLORREF SetDCBrushColor(HDC dc, COLORREF color) { return exchange(dc, &TDcObject::brushColor, color); }
COLORREF GetTextColor(HDC dc) {
  TDcObject* context = dcOf(dc);
  return context ? context->textColor : kInvalidColor;
}
COLORREF GetBkColor(HDC dc) {
  TDcObject* context = dcOf(dc);
  return context ? context->bkColor : kInvalidColor;
}

int SetStretchBltMode(HDC dc, int mode) {
  TDcObject* context = dcOf(dc);
  if (!context || mode < smBlackOnWhite || mode > smHalftone) return 0;
  int previous = context->stretchMode;
  context->stretchMode = mode;
  return previous;
}
int GetStretchBltMode(HDC dc) {
  TDcObject* context = dcOf(dc);
  return context ? context->stretchMode : 0;
}
HBITMAP GetCurrentBitmap(HDC dc) {
  TDcObject* context = dcOf(dc);
  return context ? context->bitmap : nullptr;
}
HPALETTE GetCurrentPalette(HDC dc) {
  TDcObject* context = dcOf(dc);
  return context ? context->palette : nullptr;
}

unsigned GetDIBColorTable(HDC dc, unsigned start, unsigned count, RGBQUAD* colors) {
  TDcObject* context = dcOf(dc);
  TBitmapObject* bitmap = context ? LookupGdiObjectAs<TBitmapObject>(context->bitmap) : nullptr;
  if (!bitmap || !bitmap->dibSection || !colors || start >= bitmap->colorTable.size()) return 0;
  const size_t n = std::min<size_t>(count, bitmap->colorTable.size() - start);
  std::copy_n(bitmap->colorTable.begin() + start, n, colors);
  return static_cast<unsigned>(n);
}

// Computes a * b / c with a 64-bit product, rounding halves away from zero: 7 * 1 / 2 gives (7 +
// 1) / 2 = 4, and -7 * 1 / 2 gives -4. Division by zero and results outside int return -1, which
// is also a possible true result, as for -1 * 1 / 1.
int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  int64_t product = int64_t(a) * b;
  bool negative = (product < 0) != (c < 0);
  uint64_t magnitude = product < 0 ? uint64_t(-product) : uint64_t(product);
  uint64_t divisor = c < 0 ? uint64_t(-int64_t(c)) : uint64_t(c);
  uint64_t quotient = (magnitude + divisor / 2) / divisor;
  // The negative side reaches one further than the positive one, since int goes down to -2^31 but
  // only up to 2^31 - 1.
  if (quotient > (negative ? uint64_t(1) << 31 : uint64_t(INT32_MAX))) return -1;
  return negative ? static_cast<int>(-int64_t(quotient)) : static_cast<int>(quotient);
}

}  // namespace pellux

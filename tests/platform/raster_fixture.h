#pragma once
// Small helpers: a memory context holding a fresh bitmap, freed with it.
#include <gtest/gtest.h>

#include "platform/gdi/raster.h"

namespace pellux {

struct TScopedDc {
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ old = nullptr;
  // 32-bit (or `bits`) bitmap of w x h, filled with `fill` when colour.
  TScopedDc(int w, int h, int bits = 32, COLORREF fill = 0) {
    dc = CreateCompatibleDC(nullptr);
    bitmap = bits == 1 ? CreateBitmap(w, h, 1, 1, nullptr) : CreateDIBSection(w, h, bits, nullptr, 0, nullptr);
    old = SelectObject(dc, bitmap);
    if (bits != 1)
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) SetPixel(dc, x, y, fill);
  }
  ~TScopedDc() {
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  TBitmapObject& Pixels() const { return *LookupGdiObjectAs<TBitmapObject>(bitmap); }
  COLORREF At(int x, int y) const { return GetPixel(dc, x, y); }
  void SetBit(int x, int y, bool on) { Pixels().SetBit(x, y, on); }
};

}  // namespace pellux

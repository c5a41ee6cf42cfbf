// Compiled by handle_types_check.cmake: as it stands it must compile; with
// any one of the misuses switched on it must not.
#include "platform/gdi/raster.h"

using namespace pellux;

void UseHandles(HDC dc, HBITMAP bitmap, HPALETTE palette) {
  HGDIOBJ displaced = SelectObject(dc, bitmap);  // every kind is an object
  SelectPalette(dc, palette, false);
  HBITMAP back = HandleCast<HBITMAP>(displaced);  // the way back is spelled out
  DeleteObject(back);
#if defined(MISUSE_BITMAP_AS_DC)
  DeleteDC(bitmap);
#elif defined(MISUSE_DC_AS_BITMAP)
  SelectObject(dc, dc);
  GetBitmapInfo(dc, nullptr);
#elif defined(MISUSE_PALETTE_AS_DC)
  SetTextColor(palette, 0);
#elif defined(MISUSE_OBJECT_AS_BITMAP)
  HBITMAP implicit = SelectObject(dc, bitmap);
  (void)implicit;
#endif
}

// A frame drawn where its rectangle falls when the logical screen is mapped
// onto a target rectangle, opaque or with its transparent pixels left out,
// stretched or tiled.
#include "gif/gif_frame_draw.h"

#include "gif/gif_image.h"
#include "gif/gif_render_strings.h"
#include "gif/gif_subimage.h"
#include "gif/gif_unit.h"
#include "platform/core/scope_exit.h"
#include "platform/gdi/bitmap.h"

namespace pellux {

namespace {
// Where the mask bit is 1 the target stays as it is (0xAA0029), where it is 0 the source is copied
// (0xCC0020). A 1 in the mask thus means transparent.
constexpr uint32_t kMaskedCopy = MakeRop4(ropDstCopy, ropSrcCopy);  // 0xCCAA0029

bool singleMaskedCopy(HDC dstDC, int dstX, int dstY, int dstW, int dstH, HDC srcDC, int srcX, int srcY,
                      HDC maskDC, int maskX, int maskY) {
  HBITMAP placeholder = CreateCompatibleBitmap(srcDC, 1, 1);
  CheckGdiCall(placeholder != nullptr);
  HBITMAP maskBitmap = HandleCast<HBITMAP>(SelectObject(maskDC, placeholder));
  TScopeExit restore([&] {
    SelectObject(maskDC, maskBitmap);
    DeleteObject(placeholder);
  });
  MaskBlt(dstDC, dstX, dstY, dstW, dstH, srcDC, srcX, srcY, maskBitmap, maskX, maskY, kMaskedCopy);
  return true;
}
}  // namespace

bool StretchBlitMaskedFiveCopies(HDC dstDC, int dstX, int dstY, int dstW, int dstH, HDC srcDC, int srcX, int srcY,
                                 int srcW, int srcH, HDC maskDC) {
  HDC workDC = CreateCompatibleDC(dstDC);
  CheckGdiCall(workDC != nullptr);
  TScopeExit deleteWorkDC([&] { DeleteDC(workDC); });
  HBITMAP workBitmap = CreateCompatibleBitmap(dstDC, srcW, srcH);
  CheckGdiCall(workBitmap != nullptr);
  HGDIOBJ oldWorkBitmap = SelectObject(workDC, workBitmap);
  HPALETTE oldWorkPalette = nullptr;
  TScopeExit releaseWork([&] {
    SelectObject(workDC, oldWorkBitmap);
    DeleteObject(workBitmap);
    if (oldWorkPalette) SelectPalette(workDC, oldWorkPalette, false);
  });
  {
    HDC inverseDC = CreateCompatibleDC(dstDC);
    CheckGdiCall(inverseDC != nullptr);
    TScopeExit deleteInverseDC([&] { DeleteDC(inverseDC); });
    HBITMAP inverseBitmap = CreateBitmap(srcW, srcH, 1, 1, nullptr);
    CheckGdiCall(inverseBitmap != nullptr);
    HGDIOBJ oldInverseBitmap = SelectObject(inverseDC, inverseBitmap);
    TScopeExit releaseInverse([&] {
      SelectObject(inverseDC, oldInverseBitmap);
      DeleteObject(inverseBitmap);
    });
    // 1 for opaque, 0 for transparent pixels.
    BitBlt(inverseDC, srcX, srcY, srcW, srcH, maskDC, srcX, srcY, ropNotSrcCopy);
    HPALETTE sourcePalette = SelectPalette(srcDC, SystemPalette16(), false);
    SelectPalette(srcDC, sourcePalette, false);
    oldWorkPalette = SelectPalette(workDC, sourcePalette ? sourcePalette : SystemPalette16(), true);
    RealizePalette(workDC);
    // Opaque pixels white, transparent ones black; then the source's colours
    // where the frame is opaque.
    BitBlt(workDC, srcX, srcY, srcW, srcH, inverseDC, srcX, srcY, ropSrcCopy);
    BitBlt(workDC, srcX, srcY, srcW, srcH, srcDC, srcX, srcY, ropSrcAnd);
  }
  const COLORREF oldText = SetTextColor(dstDC, 0x000000);
  const COLORREF oldBack = SetBkColor(dstDC, 0xFFFFFF);
  TScopeExit restoreColours([&] {
    SetTextColor(dstDC, oldText);
    SetBkColor(dstDC, oldBack);
  });
  // Clear where the frame is opaque, then fill those pixels with its colours.
  StretchBlt(dstDC, dstX, dstY, dstW, dstH, maskDC, srcX, srcY, srcW, srcH, ropSrcAnd);
  StretchBlt(dstDC, dstX, dstY, dstW, dstH, workDC, srcX, srcY, srcW, srcH, ropSrcPaint);
  return true;
}

bool StretchBlitMasked(HDC dstDC, int dstX, int dstY, int dstW, int dstH, HDC srcDC, int srcX, int srcY, int srcW,
                       int srcH, HDC maskDC, int maskX, int maskY) {
  // The five-copy route uses the source origin as the origin in its work bitmaps too, and these
  // are only srcW by srcH, so any offset would fall partly outside them.
  if (srcX != 0 || srcY != 0 || maskX != 0 || maskY != 0)
    throw EInvalidGraphicOperation(gif_render_strings::sMaskedCopyOrigin);
  if (srcW == dstW && srcH == dstH)
    return singleMaskedCopy(dstDC, dstX, dstY, dstW, dstH, srcDC, srcX, srcY, maskDC, maskX, maskY);
  return StretchBlitMaskedFiveCopies(dstDC, dstX, dstY, dstW, dstH, srcDC, srcX, srcY, srcW, srcH, maskDC);
}

// Goes column by column, each from top to bottom. With an area from 0 to 100, left 10 and stepX
// 40, the columns start at 10, 50 and 90. Cells may reach past the right and bottom edges, as
// nothing is clipped here. The 64-bit counters keep the last step from overflowing near the int
// limit.
void ForEachTileCell(const TRect& area, int left, int top, int cellWidth, int cellHeight, int stepX, int stepY,
                     const std::function<void(const TRect& cell)>& draw) {
  if (stepX <= 0 || stepY <= 0) return;  // a screen of no width or height has no cells
  for (int64_t x = int64_t(area.Left) + left; x < area.Right; x += stepX)
    for (int64_t y = int64_t(area.Top) + top; y < area.Bottom; y += stepY)
      draw(Rect(int(x), int(y), int(x + cellWidth), int(y + cellHeight)));
}

// Scales both edges instead of edge and size, so that adjoining frames still meet after rounding.
// On a screen 100 wide drawn 150 wide, a frame at 1 with width 1 runs from 2 to 3, and a neighbour
// at 2 starts at 3; a width scaled by itself would round to 2 and overlap it.
TRect TGIFSubImage::FrameTargetRect(const TRect& rect) const {
  const TGIFImage* image = OwnerImage();
  const int w = image ? image->GetWidth() : 0;
  const int h = image ? image->GetHeight() : 0;
  const int rw = rect.Right - rect.Left;
  const int rh = rect.Bottom - rect.Top;
  return Rect(rect.Left + MulDiv(Left(), rw, w), rect.Top + MulDiv(Top(), rh, h),
              rect.Left + MulDiv(Left() + Width(), rw, w), rect.Top + MulDiv(Top() + Height(), rh, h));
}

void TGIFSubImage::DrawFrame(TCanvas& canvas, const TRect& rect, bool transparent, bool tile) {
  const TRect target = tile ? rect : FrameTargetRect(rect);
  TGIFImage* image = OwnerImage();
  const int stepX = image ? image->GetWidth() : 0;
  const int stepY = image ? image->GetHeight() : 0;

  if (transparent && TransparentFlag && MaskAvailable()) {
    HDC maskDC = CreateCompatibleDC(nullptr);
    CheckGdiCall(maskDC != nullptr);
    HGDIOBJ displaced = SelectObject(maskDC, Mask);
    TScopeExit release([&] {
      SelectObject(maskDC, displaced);
      DeleteDC(maskDC);
    });
    TBitmap* bitmap = AcquireBitmap();
    if (!bitmap) return;
    HDC source = bitmap->Canvas().Handle();
    canvas.Changing();
    if (tile)
      ForEachTileCell(target, Left(), Top(), Width(), Height(), stepX, stepY, [&](const TRect& cell) {
        StretchBlitMasked(canvas.Handle(), cell.Left, cell.Top, Width(), Height(), source, 0, 0, Width(), Height(),
                          maskDC, 0, 0);
      });
    else
      StretchBlitMasked(canvas.Handle(), target.Left, target.Top, target.Width(), target.Height(), source, 0, 0,
                        Width(), Height(), maskDC, 0, 0);
    canvas.Changed();
    return;
  }
  if (tile) {
    TBitmap* bitmap = AcquireBitmap();
    if (!bitmap) return;
    ForEachTileCell(target, Left(), Top(), Width(), Height(), stepX, stepY,
                    [&](const TRect& cell) { canvas.StretchDraw(cell, bitmap); });
    return;
  }
  canvas.StretchDraw(target, AcquireBitmap());
}

}  // namespace pellux

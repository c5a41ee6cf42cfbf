#pragma once
// Drawing frames: the masked copy between contexts and the tile layout the
// picture and its painters share.
#include <functional>

#include "platform/gdi/raster.h"
#include "platform/gdi/types.h"

namespace pellux {

// Copies the srcW x srcH source area onto the dstW x dstH destination area,
// stretching as needed, except where the monochrome bitmap selected into
// maskDC has a 1 bit. Unstretched copies take the single masked copy,
// stretched ones five copies through two temporaries of the source's size;
// both give the same picture. Source and mask origins must be 0 (anything
// else raises EInvalidGraphicOperation). Always true.
bool StretchBlitMasked(HDC dstDC, int dstX, int dstY, int dstW, int dstH, HDC srcDC, int srcX, int srcY, int srcW,
                       int srcH, HDC maskDC, int maskX, int maskY);
// The same copy forced through the five-copy road (for the comparison tests).
bool StretchBlitMaskedFiveCopies(HDC dstDC, int dstX, int dstY, int dstW, int dstH, HDC srcDC, int srcX, int srcY,
                                 int srcW, int srcH, HDC maskDC);

// Cells of cellWidth x cellHeight whose columns start at area.Left + left and
// step by stepX while left of area.Right, and whose rows start at area.Top +
// top and step by stepY while above area.Bottom; column by column, top to
// bottom. A step of 0 or less gives no cell at all.
void ForEachTileCell(const TRect& area, int left, int top, int cellWidth, int cellHeight, int stepX, int stepY,
                     const std::function<void(const TRect& cell)>& draw);

}  // namespace pellux

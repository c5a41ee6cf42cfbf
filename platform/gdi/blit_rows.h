#pragma once
// Row-wise roads for the copies the pictures draw with: onto a 32-bit
// bitmap, from a 1, 8, 24 or 32-bit one, copied, ANDed or ORed, optionally
// through a mask that keeps the destination, stretched by nearest pixel.
// They give exactly what the per-pixel road gives, faster, except that a
// pixel the mask keeps is not touched at all (the per-pixel road rewrites
// it, clearing its reserved byte, which every writer keeps 0 anyway).
#include <cstdint>
#include <vector>

#include "platform/gdi/surface.h"

namespace pellux {

// One axis of a copy: which source pixels feed destination pixel i.
struct BlitSpan {
  int first;  // first source pixel, or -1 when outside the source
  int last;   // one past the last
  int pick;   // the single pixel nearest-neighbour copying takes
};

struct RowCopyRequest {
  TBitmapObject* target;
  const TBitmapObject* source;
  const TDcObject* dst;      // its text and background colours colour a 1-bit source
  const TBitmapObject* mask;  // null, or 1-bit: `fore` where a bit is 1, `back` where 0
  int x, y;                 // destination origin; spans are relative to it
  int mx, my;               // mask origin
  uint8_t fore, back;
  bool nearest;             // every span picks one pixel (or the mode says so)
  const std::vector<BlitSpan>* xs;
  const std::vector<BlitSpan>* ys;
  int x0, x1, y0, y1;       // destination offsets the spans cover
};

// Does the copy when a row road serves it; false leaves it to the caller.
bool CopyRows(const RowCopyRequest& request);

// Tests compare the row roads with the per-pixel one.
void SetRowCopiesEnabled(bool enabled);

}  // namespace pellux

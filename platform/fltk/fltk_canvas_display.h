#pragma once
// Puts the picture control's 32-bit canvas on the X display without
// converting it. Where the server shares memory with us the canvas lives in
// a shared segment the server copies from; otherwise its words go through
// the connection as they are. Either way a shown area is one request, which
// the server carries out whole, so a frame never appears half drawn.
#include <cstdint>
#include <memory>

#include "platform/gdi/canvas.h"
#include "platform/gdi/types.h"

namespace pellux {

// A canvas pixel store in memory shared with the X server, or null when the
// server cannot share memory or its visual needs our words converted.
std::unique_ptr<PixelStore> CreateSharedPixelStore(int width, int height);

// Shows `area` of a canvas (`pixels`, `width` pixels a row) at (x, y) of the
// window being drawn, in one request. A store made above is read by the
// server directly and is done with when this returns. False when the
// display's visual does not take 0x00RRGGBB words as they are: the caller
// converts.
bool ShowCanvasArea(const uint32_t* pixels, int width, const TRect& area, int x, int y);

}  // namespace pellux

#pragma once
// Puts the picture control's 32-bit canvas on the X display without
// converting it. Where the server shares memory with us the canvas lives in
// a shared segment the server copies from; otherwise its words go through
// the connection as they are into a pixmap of the server's. Either way the
// window gets a shown area in one request, which the server carries out
// whole, so a frame never appears half drawn.
#include <cstdint>
#include <memory>

#include "platform/gdi/canvas.h"
#include "platform/gdi/types.h"

namespace pellux {

// Asks the display what the stores below need, and opens their connection,
// ahead of the first store (on the thread that opened the display, before
// any other uses it).
void PrepareCanvasDisplay();

// A canvas pixel store the display shows from (in memory shared with the X
// server when it can), or null when the display's visual needs our words
// converted.
std::unique_ptr<TPixelStore> CreateDisplayPixelStore(int width, int height);

// True when `pixels` are a store made above.
bool CanShowCanvasDirectly(const uint32_t* pixels);

// Shows `area` of a canvas at (x, y) of `window` (an X window id), in one
// request, and is done with the pixels when it returns. False when the
// pixels are not a store made above: the caller converts them.
bool ShowCanvasArea(const uint32_t* pixels, const TRect& area, int x, int y, unsigned long window);

}  // namespace pellux

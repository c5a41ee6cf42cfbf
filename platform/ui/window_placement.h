#pragma once
// Where a centred window goes once the frame its window manager draws is
// known. Backends place the toolkit's window (client area and menu bar);
// the frame around it is the window manager's.
#include "platform/gdi/types.h"

namespace pellux {

// Widths of a window's frame on each side, in pixels.
struct TFrameExtents {
  int Left = 0;
  int Right = 0;
  int Top = 0;
  int Bottom = 0;
  friend bool operator==(const TFrameExtents&, const TFrameExtents&) = default;
};

struct TWindowSize {
  int Width = 0;
  int Height = 0;
  friend bool operator==(const TWindowSize&, const TWindowSize&) = default;
};

// The client size, at most the one given, at which a window fits in the
// work area with what its frame and menu bar add (chromeWidth by
// chromeHeight): a window never reaches past the work area.
TWindowSize ClientSizeFitting(const TRect& work, TWindowSize client, int chromeWidth, int chromeHeight);

// The nominal 8 by 32 frame around a window whose menu bar, menuBarHeight
// pixels high, belongs to the window itself.
TFrameExtents NominalFrameExtents(int menuBarHeight);

// Top-left corner of a window of the given size such that the window and its
// frame are centred in the work area; a framed window too large for the work
// area keeps its frame's top-left corner (the title bar) inside it.
TPoint CentredWindowOrigin(const TRect& work, int windowWidth, int windowHeight, const TFrameExtents& frame);

}  // namespace pellux

#include "platform/ui/window_placement.h"

#include <algorithm>

#include "platform/ui/controls.h"

namespace pellux {

TFrameExtents NominalFrameExtents(int menuBarHeight) {
  // A 25-pixel menu bar leaves 32 - 25 = 7: 3 above and 4 below, so the odd pixel goes to the
  // bottom.
  const int vertical = kNominalFrameHeight - menuBarHeight;
  return {kNominalFrameWidth / 2, kNominalFrameWidth - kNominalFrameWidth / 2, vertical / 2, vertical - vertical / 2};
}

TWindowSize ClientSizeFitting(const TRect& work, TWindowSize client, int chromeWidth, int chromeHeight) {
  return {std::clamp(work.Width() - chromeWidth, 0, std::max(client.Width, 0)),
          std::clamp(work.Height() - chromeHeight, 0, std::max(client.Height, 0))};
}

TPoint CentredWindowOrigin(const TRect& work, int windowWidth, int windowHeight, const TFrameExtents& frame) {
  const int outerWidth = windowWidth + frame.Left + frame.Right;
  const int outerHeight = windowHeight + frame.Top + frame.Bottom;
  // Outer width 800 in a 1000-wide area at 0 gives 100; with a left frame of 4 the window starts
  // at 104.
  const int frameLeft = work.Left + std::max(0, (work.Width() - outerWidth) / 2);
  const int frameTop = work.Top + std::max(0, (work.Height() - outerHeight) / 2);
  return {frameLeft + frame.Left, frameTop + frame.Top};
}

}  // namespace pellux

#pragma once
// How a GIF picture is drawn and animated, and the events its painters send.
#include <cstdint>
#include <functional>

namespace pellux {

class TGIFPainter;

using TGIFPaintOptions = uint16_t;
enum : TGIFPaintOptions {
  paThreaded = 1 << 0,
  paTransparent = 1 << 1,
  paAnimate = 1 << 2,
  paRepeat = 1 << 3,
  paRepeatForever = 1 << 4,
  paCheckTarget = 1 << 5,
  paPaintOnTarget = 1 << 6,
  paClearOnStart = 1 << 7,
  paTile = 1 << 8,
  paDither = 1 << 9,
  paDitherLowColorOnly = 1 << 10,
};

// Threaded, transparent, animated, repeated, dithered on low-colour screens.
inline constexpr TGIFPaintOptions kDefaultPaintOptions = 1551;
// What the viewer sets: endless, straight onto the picture control.
inline constexpr TGIFPaintOptions kViewerPaintOptions = 95;

// Sent by a painter, with itself as sender, in the GUI thread.
using TGIFPainterEvent = std::function<void(TGIFPainter* sender)>;

}  // namespace pellux

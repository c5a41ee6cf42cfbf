#include "tools/lib/render_player.h"

#include <exception>
#include <string>

#include "gif/gif_painter.h"
#include "gif/gif_unit_startup.h"
#include "platform/gdi/canvas.h"
#include "platform/threads/gui_queue.h"
#include "platform/threads/thread.h"
#include "platform/threads/virtual_clock.h"

namespace pellux {

namespace render_player {

void CheckPaintOptions(TGIFPaintOptions options) {
  // paDither alone is refused everywhere; together with paDitherLowColorOnly it is refused only on
  // a low-colour display.
  const bool dithers = (options & paDither) && (!(options & paDitherLowColorOnly) || LowColorDisplay());
  if (dithers)
    throw EInvalidGraphicOperation("Paint options " + std::to_string(options) +
                                   " select the dithered build, which the viewer never uses");
}

namespace {
std::string screenSize(const TGIFImage& image) {
  return std::to_string(image.GetWidth()) + " x " + std::to_string(image.GetHeight());
}

void checkCanvasLimit(const TGIFImage& image) {
  // Widened to 64 bits before multiplying, so the product of two large sides cannot overflow.
  if (int64_t(image.GetWidth()) * image.GetHeight() > kMaxCanvasPixels)
    throw EInvalidGraphicOperation("The picture's logical screen of " + screenSize(image) +
                                   " pixels is too large to render");
}
}  // namespace

void CheckRenderable(TGIFImage& image) {
  if (image.GetEmpty()) return;  // nothing is ever painted
  if (image.GetWidth() == 0 || image.GetHeight() == 0)
    throw EInvalidGraphicOperation("The picture's logical screen of " + screenSize(image) +
                                   " pixels is empty: there is nothing to render");
  checkCanvasLimit(image);
}

int Play(TGIFImage& image, const Options& options, const std::function<void(const PaintedFrame&)>& onFrame) {
  CheckPaintOptions(options.paintOptions);
  if (image.GetEmpty()) return 0;  // nothing is ever painted
  checkCanvasLimit(image);
  TVirtualClock virtualClock;
  TClock& clock = options.clock ? *options.clock : virtualClock;
  TScopedClock useClock(clock);

  const int width = image.GetWidth();
  const int height = image.GetHeight();
  const TColor background = MakeColor(uint8_t(options.background >> 16), uint8_t(options.background >> 8),
                                uint8_t(options.background));
  std::unique_ptr<TCanvas> canvas = TCanvas::CreateWithPixels(width, height, background);
  const TRect whole = Rect(0, 0, width, height);
  const bool onTarget = (options.paintOptions & paPaintOnTarget) != 0;

  int painted = 0;
  int passes = 1;
  int64_t lastFrameAt = 0;
  int64_t waitBefore = 0;
  auto deliver = [&](int frameIndex, int disposal, int64_t holdMs) {
    PaintedFrame frame;
    frame.sequence = painted++;
    frame.frameIndex = frameIndex;
    frame.waitMs = waitBefore;
    frame.disposal = disposal;
    frame.holdMs = holdMs;
    frame.width = width;
    frame.height = height;
    frame.pixels = canvas->Pixels();
    onFrame(frame);
  };

  // Events are copied into each painter, so they go in before the draw.
  image.OnBeforeFrame = [&](TGIFPainter* painter) {
    waitBefore = clock.NowMs() - lastFrameAt;
    if (options.beforeFrame) options.beforeFrame(painter);
  };
  image.OnAfterFrame = [&](TGIFPainter* painter) {
    // The picture control repaints from the render bitmap when painters
    // compose there.
    if (!onTarget) image.BlitRenderBitmap(*canvas, whole);
    lastFrameAt = clock.NowMs();
    deliver(painter->FrameIndex, painter->CurrentDisposal, painter->FrameHoldMs());
  };
  image.OnAnimationLoop = [&](TGIFPainter* painter) {
    if (++passes > options.passes) painter->Stop();
  };
  struct ResetEvents {
    TGIFImage& image;
    ~ResetEvents() {
      image.OnBeforeFrame = nullptr;
      image.OnAfterFrame = nullptr;
      image.OnAnimationLoop = nullptr;
    }
  } reset{image};

  image.SetPaintOptions(options.paintOptions);
  image.LastPainterError = nullptr;
  const bool animated = image.Frames().Count() > 1 && (options.paintOptions & paAnimate);
  image.Draw(*canvas, whole);
  if (!animated) {
    // Drawn at once, without a painter.
    deliver(0, 0, 0);
    return painted;
  }
  TGuiThreadQueue::WaitUntil([&] { return image.LivePainters.Count() == 0; });
  image.StopAllPainters();
  // A finished painter is freed by a step it left in the queue.
  WaitForThreadObjectsFreed(10000);
  // A painter that stopped on an error before its first frame painted
  // nothing: that is the render's failure, as it is a still picture's.
  if (painted == 0 && image.LastPainterError) std::rethrow_exception(image.LastPainterError);
  return painted;
}

}  // namespace render_player

}  // namespace pellux

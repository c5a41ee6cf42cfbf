// The painter's run: passes over the frame sequence, the wait before each
// frame (the next frame's bitmap is built first so that building it counts
// as part of the wait), the frame paint in the GUI thread, and the buffers
// that put a frame's area back to the background or to the previous picture.
#include "gif/gif_painter.h"

#include <algorithm>
#include <limits>
#include <mutex>

#include "gif/gif_extension_blocks.h"
#include "gif/gif_frame_draw.h"
#include "gif/gif_image.h"
#include "gif/gif_subimage.h"
#include "gif/gif_unit_startup.h"
#include "platform/core/scope_exit.h"
#include "platform/gdi/bitmap.h"
#include "platform/os/timer_resolution.h"
#include "platform/threads/clock.h"
#include "platform/threads/gui_queue.h"

namespace pellux {

namespace {
// System colours (negative values) resolve to the window colour, white.
TColor colorToRGB(TColor color) { return color < 0 ? clWhite : (color & 0xFFFFFF); }

}  // namespace

void TGIFPainter::BitmapDeleter::operator()(TBitmap* bitmap) const noexcept { delete bitmap; }

TGIFPainter::TGIFPainter(TGIFPainter** ref, TGIFImage& picture, TCanvas& canvas, const TRect& rect,
                         TGIFPaintOptions options)
    : TThread(true),
      OwnerImage(&picture),
      TargetCanvas(&canvas),
      TargetRect(rect),
      PaintOptions(options),
      SpeedPercent(picture.SpeedPercent),
      OwnerRef(ref),
      targetAlive_(canvas.LivenessToken()) {
  FreeOnTerminate = true;
  OnTerminate = [this](TThread*) { Detach(); };

  if ((options & paThreaded) && (options & paAnimate) && picture.Frames().Count() > 1 && SpeedPercent >= 0)
    WakeEvent = CreateAutoResetEvent();

  if (picture.BackdropColor != clNone)
    FillColor = colorToRGB(picture.BackdropColor);
  else if (picture.Header().GlobalColorTable.Count() > 0)
    FillColor = picture.Header().BackgroundColor();
  else
    FillColor = clWhite;

  // Every graphic control extension counts: a frame is painted with the
  // disposal of its last one, so its buffers must be there for that one.
  bool restoresBackground = (options & paClearOnStart) != 0;
  bool restoresPrevious = false;
  for (int i = 0; i < picture.Frames().Count(); ++i)
    if (const TGIFGraphicControlExtension* control = picture.Frames().SubImages(i)->Extensions().LastControl()) {
      restoresBackground |= control->Disposal() == dpRestoreBackground;
      restoresPrevious |= control->Disposal() == dpRestorePrevious;
    }
  if (restoresBackground && (options & paTransparent)) BackgroundSnapshot = makeBuffer();
  // A restore-to-previous frame after a restoring one is composed on the
  // target itself, so no second work buffer is needed.
  if (restoresBackground || restoresPrevious) BackBuffer = makeBuffer();
  if (ref) *ref = this;
}

TGIFPainter::~TGIFPainter() {
  if (!Threaded()) Detach();
}

TGIFPainter::OwnedBitmap TGIFPainter::makeBuffer() {
  OwnedBitmap buffer(new TBitmap);
  // A target that holds all of TargetRect writes every pixel of the copy
  // below: the white a resize puts there first would only be overwritten.
  const TRect source = TargetCanvas->ClipRect();
  const bool copyCoversAll = TargetRect.Left >= source.Left && TargetRect.Top >= source.Top &&
                             TargetRect.Right <= source.Right && TargetRect.Bottom <= source.Bottom;
  if (copyCoversAll) {
    buffer->SetSizeToOverwrite(TargetRect.Width(), TargetRect.Height());
  } else {
    buffer->SetHeight(TargetRect.Height());
    buffer->SetWidth(TargetRect.Width());
  }
  TCanvas& canvas = buffer->Canvas();
  canvas.CopyMode = ropSrcCopy;
  canvas.Brush.Color = FillColor;
  canvas.Brush.Style = bsSolid;
  canvas.CopyRect(canvas.ClipRect(), *TargetCanvas, TargetRect);
  return buffer;
}

void TGIFPainter::Start() {
  if (Threaded()) Resume();
}

void TGIFPainter::Stop() {
  Terminate();
  if (!Threaded()) return;
  SetEvent(WakeEvent.get());
  Priority = tpNormal;
  if (Suspended()) Resume();  // so that it runs to its end and detaches
}

void TGIFPainter::Detach() {
  if (detached_) return;
  detached_ = true;
  if (TGIFImage* picture = OwnerImage) {
    if (Error) picture->LastPainterError = Error;
    {
      TThreadList<TGIFPainter>::Locked lock(picture->LivePainters);
      if (OwnerRef && *OwnerRef == this) *OwnerRef = nullptr;
    }
    picture->LivePainters.Remove(this);
  }
  OwnerImage = nullptr;
  BackBuffer.reset();
  PreviousBuffer.reset();
  BackgroundSnapshot.reset();
  WakeEvent.reset();
}

void TGIFPainter::Run() {
  // Delays come in 10 ms units: the system's timers must not round the waits
  // up to a coarse tick while the animation runs.
  TFineTimerResolution fineTimers;
  if (Threaded()) buildAhead_ = std::make_unique<TBackgroundWorker>();
  try {
    runPasses();
  } catch (...) {
    Error = std::current_exception();
    Terminate();
  }
  // Nothing may touch the frames once the run is over.
  settleBuildAhead(nullptr);
  buildAhead_.reset();
  // A first frame kept decoded for a paint that never came lets go.
  if (TGIFImage* picture = OwnerImage; picture && picture->Frames().Count() > 0) {
    std::lock_guard guard(picture->RenderLock());
    picture->Frames().SubImages(0)->ReleaseKeptPixels();
  }
}

void TGIFPainter::settleBuildAhead(TGIFSubImage* wanted) {
  if (!buildAhead_) return;
  buildAhead_->Settle();
  if (builtAheadFrame_ && builtAheadFrame_ != wanted) builtAheadFrame_->DiscardBitmapBuiltAhead();
  builtAheadFrame_ = nullptr;
  composeTicket_ = 0;
}

void TGIFPainter::buildFirstAhead(TGIFSubImage& frame) {
  settleBuildAhead(&frame);
  try {
    frame.BuildBitmapAhead();
  } catch (...) {
    return;  // the paint builds it again and reports what failed
  }
  // Discarded at the next wait if the frame's event chose another frame.
  builtAheadFrame_ = &frame;
}

bool TGIFPainter::frameIsEmpty(TGIFSubImage& frame) {
  // The worker may be decoding this frame's pixels for its bitmap right now.
  std::lock_guard guard(OwnerImage->RenderLock());
  return frame.IsEmpty();
}

bool TGIFPainter::bitmapReady(TGIFSubImage& frame) {
  // A kept bitmap needs no build: waking the worker for it costs more than
  // the check.
  std::lock_guard guard(OwnerImage->RenderLock());
  return frame.Bitmap != nullptr;
}

bool TGIFPainter::worthBuildingAhead(const TGIFSubImage& frame) {
  // Waking the worker costs about what decoding this many pixels does: a
  // smaller frame is built faster at its paint.
  constexpr int64_t kBuildAheadPixels = 64 * 1024;
  return int64_t(frame.Width()) * frame.Height() >= kBuildAheadPixels;
}

void TGIFPainter::composeAhead(TGIFSubImage& frame) {
  composedFrame_ = nullptr;
  const TGIFGraphicControlExtension* control = frame.Extensions().LastControl();
  const uint8_t disposal = control ? control->Disposal() : dpDoNotDispose;
  const bool afterRestoring = PreviousDisposal == dpRestoreBackground || PreviousDisposal == dpRestorePrevious;
  if (!BackBuffer || disposal != dpRestorePrevious || !afterRestoring) return;
  {
    // Only a frame whose bitmap is there: its build belongs to this thread.
    std::lock_guard guard(OwnerImage->RenderLock());
    if (!frame.Bitmap) return;
  }
  if (!PreviousBuffer) PreviousBuffer = makeBuffer();
  const uint64_t generation = backGeneration_;
  composeTicket_ = buildAhead_->Post([this, &frame, generation] {
    TCanvas& work = PreviousBuffer->Canvas();
    const TRect whole = work.ClipRect();
    work.CopyMode = ropSrcCopy;
    work.CopyRect(whole, BackBuffer->Canvas(), whole);
    frame.DrawFrame(work, whole, PaintOptions & paTransparent, PaintOptions & paTile);
    composedFrame_ = &frame;
    composedGeneration_ = generation;
  });
}

void TGIFPainter::runPasses() {
  TGIFImage& picture = *OwnerImage;
  TGIFImageList& frames = picture.Frames();
  const bool repeatForever = (PaintOptions & paRepeatForever) != 0;

  FrameIndex = 0;
  fireEvent(OnAnimationStart);

  FramePainted = false;
  int64_t passesLeft = 1;
  int loopStart = 0;
  bool loopSeen = false;
  nextDelay_ = Threaded() ? 0 : 1;
  PreviousDisposal = 1;
  lastTime_ = timeGetTime();
  lastWait_ = 0;

  while ((passesLeft != 0 || repeatForever) && !Terminated()) {
    FrameIndex = loopStart;
    if (FramePainted) fireEvent(OnAnimationLoop);
    bool paintedInPass = false;

    while (FrameIndex < frames.Count() && !Terminated()) {
      TGIFSubImage* frame = frames.SubImages(FrameIndex);
      if (frameIsEmpty(*frame)) break;
      // Usually the frame after this one, or the loop start after the last.
      const int following = FrameIndex + 1 < frames.Count() ? FrameIndex + 1 : loopStart;
      waitBeforeFrame(*frame, frames.SubImages(following));
      if (Terminated()) break;

      // The frame's event, its extensions and its paint: one step in the GUI
      // thread, while this thread waits, in the order the run takes them.
      bool reachedPaint = false;
      auto eventAndPaint = [&] {
        if (OnBeforeFrame) {
          PendingEvent = OnBeforeFrame;
          TScopeExit clear([this] { PendingEvent = nullptr; });
          if (PendingEvent) PendingEvent(this);
        }
        if (Terminated()) return;
        reachedPaint = true;
        frame = frames.SubImages(FrameIndex);  // the handler may have chosen another frame

        const TGIFExtensionList& extensions = frame->Extensions();
        if (const TGIFAppExtNSLoop* loop = extensions.FirstLoop(); loop && !loopSeen) {
          loopSeen = true;
          passesLeft = loop->LoopCount;
          loopStart = FrameIndex;
          if (Threaded() && (loop->LoopCount == 0 || repeatForever)) passesLeft = -1;
        }
        const TGIFGraphicControlExtension* control = extensions.LastControl();
        CurrentDisposal = control ? control->Disposal() : 1;
        if (BackBuffer)
          paintFrameBuffered();
        else
          paintFrameDirect();
      };
      if (composeTicket_) {
        buildAhead_->WaitFor(composeTicket_);  // the composed picture is complete
        composeTicket_ = 0;
      }
      runInGuiThread(eventAndPaint);
      // Stopped before the step ran or by the event: the frame is not drawn.
      if (!reachedPaint) break;
      paintedInPass = true;
      PreviousDisposal = CurrentDisposal;
      if (Terminated()) break;

      nextDelay_ = kDefaultDelay;
      if (frame->ControlExtension && frame->ControlExtension->Delay() > 0) {
        nextDelay_ = std::max(frame->ControlExtension->Delay(), kMinimumDelay);
        if (!Threaded()) nextDelay_ = std::min<int64_t>(nextDelay_, kMaximumDelay);
      }

      const int drawn = FrameIndex;
      fireEvent(OnAfterFrame);
      if (Terminated()) break;
      if (FrameIndex == drawn) ++FrameIndex;
      if (!(PaintOptions & paAnimate)) break;
    }

    if (passesLeft > 0) --passesLeft;
    if (!(PaintOptions & paAnimate) || !(PaintOptions & paRepeat)) break;
    // A pass that shows nothing would only repeat itself without end.
    if (!paintedInPass) break;
  }

  FrameIndex = -1;
  fireEvent(OnAnimationEnd);
}

void TGIFPainter::waitBeforeFrame(TGIFSubImage& frame, TGIFSubImage* following) {
  const int64_t delay = nextDelay_;
  if (delay <= 0) {
    // The first frame: its bitmap is built here, while the GUI thread is
    // still busy showing the window, rather than inside its paint there.
    if (buildAhead_) buildFirstAhead(frame);
    pellux::Sleep(0);
    return;
  }
  settleBuildAhead(&frame);
  frame.AcquireBitmap();
  const uint32_t now = timeGetTime();
  int64_t wait;
  if (SpeedPercent > 0) {
    // Half of what the previous frame took beyond its planned wait comes off.
    const int64_t overrun = int64_t(uint32_t(now - lastTime_)) - lastWait_;
    const int64_t planned = delay * kMsPerDelayUnit - overrun / 2;
    const int64_t clamped = std::clamp<int64_t>(planned, std::numeric_limits<int>::min() / 100,
                                                std::numeric_limits<int>::max() / 100);
    wait = MulDiv(int(clamped), 100, SpeedPercent);
    lastWait_ = wait;
  } else {
    wait = Threaded() ? kWaitForever : int64_t(kMaximumDelay) * kMsPerDelayUnit;
  }
  lastTime_ = now;

  if (Threaded()) {
    if (buildAhead_ && wait > 0 && SpeedPercent > 0) {
      composeAhead(frame);
      if (following && following != &frame && worthBuildingAhead(*following) && !bitmapReady(*following)) {
        builtAheadFrame_ = following;
        buildAhead_->Post([following] { following->BuildBitmapAhead(); });
      }
    }
    if (wait > 0 || SpeedPercent == 0) {
      if (WaitForSingleObject(WakeEvent.get(), wait) != wrTimeout) {
        lastWait_ = 0;
        lastTime_ = timeGetTime();
      }
    }
    return;
  }
  wait = std::max<int64_t>(wait, 1);
  uint32_t t = timeGetTime();
  while (wait > 0 && !Terminated()) {
    pellux::Sleep(std::min<int64_t>(wait, kWaitSliceMs));
    const uint32_t later = timeGetTime();
    wait -= int64_t(uint32_t(later - t));
    t = later;
    if (!Terminated()) PumpGIFMessages();
  }
}

void TGIFPainter::runInGuiThread(const std::function<void()>& step) {
  if (Terminated()) return;
  if (Threaded())
    Synchronize(step);
  else
    step();
}

void TGIFPainter::fireEvent(const TGIFPainterEvent& event) {
  if (!event) return;
  PendingEvent = event;
  TScopeExit clear([this] { PendingEvent = nullptr; });
  runInGuiThread([this] {
    if (PendingEvent) PendingEvent(this);
  });
}

void TGIFPainter::paintFrameDirect() {
  TGIFSubImage* frame = OwnerImage->Frames().SubImages(FrameIndex);
  frame->DrawFrame(*TargetCanvas, TargetRect, PaintOptions & paTransparent, PaintOptions & paTile);
  FramePainted = true;
  dropPaintedBitmap(*frame);
}

void TGIFPainter::dropPaintedBitmap(TGIFSubImage& frame) {
  // On the canvas now; a compact picture builds it again when it comes round.
  if (!OwnerImage->CompactFrames || OwnerImage->PixelBytesInUse() <= OwnerImage->KeptBitmapBytes) return;
  std::lock_guard guard(OwnerImage->RenderLock());
  frame.EvictBitmap();
}

void TGIFPainter::paintFrameBuffered() {
  if ((PaintOptions & paCheckTarget) && targetAlive_.expired()) {
    Terminate();
    return;
  }
  TGIFSubImage* frame = OwnerImage->Frames().SubImages(FrameIndex);
  const bool clearFirst = (PaintOptions & paClearOnStart) && FrameIndex == 0;
  const TRect whole = BackBuffer->Canvas().ClipRect();

  TCanvas* work = nullptr;
  TRect workRect;
  bool showBackFirst = false;
  bool copyToTarget = false;
  bool composed = false;
  switch (CurrentDisposal) {
    case dpNotSpecified:
    case dpDoNotDispose:
    case dpRestoreBackground:
      work = &BackBuffer->Canvas();
      workRect = whole;
      copyToTarget = true;
      break;
    case dpRestorePrevious:
      if (PreviousDisposal <= dpDoNotDispose) {
        work = TargetCanvas;
        workRect = TargetRect;
      } else if (PreviousDisposal <= dpRestorePrevious) {
        // Composed ahead in PreviousBuffer, or BackBuffer goes onto the
        // target and the frame over it there: the same pixels either way
        // (both copies are one to one).
        work = TargetCanvas;
        workRect = TargetRect;
        composed = composedFrame_ == frame && composedGeneration_ == backGeneration_ && !clearFirst;
        showBackFirst = !composed;
      }
      composedFrame_ = nullptr;  // good for this paint only
      break;
    default:  // 4 to 7 have no meaning: nothing is drawn
      break;
  }

  {
    HPALETTE displaced = nullptr;
    if (work) {
      HPALETTE palette = frame->FramePalette();
      displaced = SelectPalette(work->Handle(), palette ? palette : SystemPalette16(), false);
      RealizePalette(work->Handle());
    }
    TScopeExit restorePalette([&] {
      if (work) SelectPalette(work->Handle(), displaced, false);
    });
    if (clearFirst) restoreBackground();
    if (showBackFirst) {
      TargetCanvas->CopyMode = ropSrcCopy;
      showBackUnder(*frame, whole);
    }
    if (composed) {
      TargetCanvas->CopyMode = ropSrcCopy;
      TargetCanvas->CopyRect(TargetRect, PreviousBuffer->Canvas(), whole);
    } else if (work) {
      if (work == &BackBuffer->Canvas()) ++backGeneration_;
      frame->DrawFrame(*work, workRect, PaintOptions & paTransparent, PaintOptions & paTile);
    }
    if (copyToTarget) {
      TargetCanvas->CopyMode = ropSrcCopy;
      TargetCanvas->CopyRect(TargetRect, *work, workRect);
    }
  }
  if (CurrentDisposal == dpRestoreBackground) restoreBackground();
  FramePainted = true;
  dropPaintedBitmap(*frame);
}

void TGIFPainter::showBackUnder(TGIFSubImage& frame, const TRect& whole) {
  // A frame that fills the target one to one and is drawn opaque covers it
  // all. (Through a scattered mask a masked copy of BackBuffer costs more
  // than the plain one.)
  const bool fills = !(PaintOptions & paTile) && frame.FrameTargetRect(TargetRect) == TargetRect &&
                     frame.Width() == TargetRect.Width() && frame.Height() == TargetRect.Height();
  TBitmap* bitmap = fills ? frame.AcquireBitmap() : nullptr;
  const bool masked = (PaintOptions & paTransparent) && frame.TransparentFlag && frame.MaskAvailable();
  if (!bitmap || bitmap->GetEmpty() || masked) TargetCanvas->CopyRect(TargetRect, BackBuffer->Canvas(), whole);
}

void TGIFPainter::restoreBackground() {
  ++backGeneration_;
  TGIFImage& picture = *OwnerImage;
  TGIFSubImage* frame = picture.Frames().SubImages(FrameIndex);
  TCanvas& back = BackBuffer->Canvas();
  const TRect whole = back.ClipRect();
  const int w = picture.GetWidth();
  const int h = picture.GetHeight();
  const bool tile = (PaintOptions & paTile) != 0;

  if ((PaintOptions & paTransparent) && BackgroundSnapshot) {
    TCanvas& snapshot = BackgroundSnapshot->Canvas();
    if (tile) {
      ForEachTileCell(whole, frame->Left(), frame->Top(), frame->Width(), frame->Height(), w, h,
                      [&](const TRect& cell) { back.CopyRect(cell, snapshot, cell); });
    } else {
      const TRect area = frame->FrameTargetRect(whole);
      back.CopyRect(area, snapshot, area);
    }
    return;
  }
  if (tile && w != frame->Width() && h != frame->Height()) {
    back.Brush.Color = picture.BackdropColor == clNone ? FillColor : picture.BackdropColor;
    ForEachTileCell(whole, frame->Left(), frame->Top(), frame->Width(), frame->Height(), w, h,
                    [&](const TRect& cell) { back.FillRect(cell); });
    return;
  }
  back.FillRect(frame->FrameTargetRect(whole));
}

}  // namespace pellux

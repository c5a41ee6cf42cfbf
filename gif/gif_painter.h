#pragma once
// The animation painter: shows the frames of a picture in turn on a target
// canvas with their delays, disposal methods and loops, in a thread of its
// own (paThreaded) or inside the picture's draw. Every step that draws or
// calls an event handler runs in the GUI thread.
#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>

#include "gif/gif_paint_options.h"
#include "platform/gdi/types.h"
#include "platform/threads/background_worker.h"
#include "platform/threads/event.h"
#include "platform/threads/thread.h"

namespace pellux {

class TBitmap;
class TCanvas;
class TGIFImage;
class TGIFSubImage;

class TGIFPainter final : public TThread {
public:
  static constexpr int kMsPerDelayUnit = 12;
  static constexpr int kDefaultDelay = 10;
  static constexpr int kMinimumDelay = 3;
  static constexpr int kMaximumDelay = 1000;
  static constexpr int kWaitSliceMs = 100;

  // Made suspended by the picture (GUI thread); stores itself in `ref`.
  TGIFPainter(TGIFPainter** ref, TGIFImage& picture, TCanvas& canvas, const TRect& rect, TGIFPaintOptions options);
  // A painter that is not threaded detaches itself here.
  ~TGIFPainter() override;

  // The thread's run, or the whole run inside the draw when not threaded.
  void Run();
  // Resumes a threaded painter; nothing otherwise.
  void Start();
  // Marks the painter terminated and cuts a wait short (GUI thread).
  void Stop();
  // Leaves the picture: clears its reference cell, unlists itself, frees
  // the buffers (GUI thread).
  void Detach();

  bool Threaded() const { return (PaintOptions & paThreaded) != 0; }
  bool HasBuffers() const { return BackBuffer != nullptr; }
  bool HasBackgroundSnapshot() const { return BackgroundSnapshot != nullptr; }

  TGIFImage* OwnerImage;
  TCanvas* const TargetCanvas;
  const TRect TargetRect;
  const TGIFPaintOptions PaintOptions;
  const int SpeedPercent;
  std::atomic<int> FrameIndex{-1};
  // How long the frame just painted stays before the next, in milliseconds
  // (valid from its OnAfterFrame on).
  int64_t FrameHoldMs() const { return nextDelay_ * kMsPerDelayUnit; }
  uint8_t CurrentDisposal = 1;
  uint8_t PreviousDisposal = 1;
  std::atomic<bool> FramePainted{false};
  TColor FillColor = clWhite;
  // The error that ended the run; shown to nobody.
  std::exception_ptr Error;

  TGIFPainterEvent OnAnimationStart;
  TGIFPainterEvent OnBeforeFrame;
  TGIFPainterEvent OnAfterFrame;
  TGIFPainterEvent OnAnimationLoop;
  TGIFPainterEvent OnAnimationEnd;

protected:
  void Execute() override { Run(); }

private:
  struct BitmapDeleter {
    void operator()(TBitmap* bitmap) const noexcept;
  };
  using OwnedBitmap = std::unique_ptr<TBitmap, BitmapDeleter>;

  void runPasses();
  void waitBeforeFrame(TGIFSubImage& frame, TGIFSubImage* following);
  // Lets the build ahead finish; a frame built ahead that is not `wanted`
  // goes back to how it was.
  void settleBuildAhead(TGIFSubImage* wanted);
  bool frameIsEmpty(TGIFSubImage& frame);
  bool bitmapReady(TGIFSubImage& frame);
  static bool worthBuildingAhead(const TGIFSubImage& frame);
  void composeAhead(TGIFSubImage& frame);
  void buildFirstAhead(TGIFSubImage& frame);
  void runInGuiThread(const std::function<void()>& step);
  void fireEvent(const TGIFPainterEvent& event);
  void paintFrameDirect();
  void paintFrameBuffered();
  void restoreBackground();
  // BackBuffer onto the target wherever the frame drawn next leaves it.
  void showBackUnder(TGIFSubImage& frame, const TRect& whole);
  void dropPaintedBitmap(TGIFSubImage& frame);
  OwnedBitmap makeBuffer();

  TGIFPainter** OwnerRef;
  OwnedBitmap BackBuffer;
  OwnedBitmap BackgroundSnapshot;
  std::weak_ptr<const void> targetAlive_;
  std::unique_ptr<TAutoResetEvent> WakeEvent;
  TGIFPainterEvent PendingEvent;
  bool detached_ = false;
  // A threaded painter builds the frame it expects next while it waits.
  std::unique_ptr<TBackgroundWorker> buildAhead_;
  TGIFSubImage* builtAheadFrame_ = nullptr;
  // A restore-to-previous frame after a restoring one is composed over
  // BackBuffer in PreviousBuffer during the wait before it; the paint then
  // only copies it over, when BackBuffer has not changed since.
  OwnedBitmap PreviousBuffer;
  TGIFSubImage* composedFrame_ = nullptr;
  uint64_t backGeneration_ = 0;
  uint64_t composedGeneration_ = 0;
  uint64_t composeTicket_ = 0;  // 0: nothing composed ahead for this frame

  // Timing state of a run.
  int64_t nextDelay_ = 0;
  uint32_t lastTime_ = 0;
  int64_t lastWait_ = 0;
};

}  // namespace pellux

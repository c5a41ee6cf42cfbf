// How a draw request of the picture is served: frame 0 at once, or an
// animation painter onto the canvas or into the picture's own render bitmap;
// and how painters are stopped and waited for. All of it runs in the GUI
// thread; waits service the GUI-thread request queue and nothing else.
#include <algorithm>

#include "gif/gif_frame_draw.h"
#include "gif/gif_image.h"
#include "gif/gif_painter.h"
#include "gif/gif_strings.h"
#include "gif/gif_unit_startup.h"
#include "platform/core/scope_exit.h"
#include "platform/gdi/bitmap.h"
#include "platform/threads/gui_queue.h"

namespace pellux {

namespace {
bool anyThreaded(TThreadList<TGIFPainter>& list) {
  TThreadList<TGIFPainter>::Locked lock(list);
  return std::any_of(lock.Items().begin(), lock.Items().end(), [](TGIFPainter* p) { return p->Threaded(); });
}
}  // namespace

void TGIFImage::BitmapDeleter::operator()(TBitmap* bitmap) const noexcept { delete bitmap; }

bool TGIFImage::UsesDitherPalette() const {
  return (paintOptions_ & paDither) && (!(paintOptions_ & paDitherLowColorOnly) || LowColorDisplay());
}

HPALETTE TGIFImage::GetPalette() {
  std::lock_guard guard(renderLock_);
  if (resolvingPalette_) RaiseGIFError(gif_strings::sNoColorTable);
  resolvingPalette_ = true;
  TScopeExit done([this] { resolvingPalette_ = false; });
  if (renderBitmap_ && renderBitmap_->GetPalette()) return renderBitmap_->GetPalette();
  if (palette_) return palette_;
  if (UsesDitherPalette()) {
    palette_ = CreateColorCubePalette();
    return palette_;
  }
  if (header_->GlobalColorTable.Count() > 0) {
    palette_ = header_->GlobalColorTable.CreatePaletteHandle();
    return palette_;
  }
  if (frames_->Count() > 0) return frames_->SubImages(0)->FramePalette();
  return nullptr;
}

void TGIFImage::NotifyChange(TGIFObject*) {
  if (TGuiThreadQueue::IsGuiThread()) {
    Changed();
    return;
  }
  std::weak_ptr<TGIFImage*> picture = self_;
  TGuiThreadQueue::Post([picture] {
    if (auto alive = picture.lock()) (*alive)->Changed();
  });
}

void TGIFImage::Draw(TCanvas& canvas, const TRect& rect) {
  if (drawInProgress_ || frames_->Count() == 0) return;
  drawInProgress_ = true;
  TScopeExit done([this] { drawInProgress_ = false; });

  if (frames_->Count() == 1 || !(paintOptions_ & paAnimate)) {
    frames_->SubImages(0)->DrawFrame(canvas, rect, paintOptions_ & paTransparent, paintOptions_ & paTile);
    return;
  }
  const bool onTarget = (paintOptions_ & paPaintOnTarget) != 0;
  if (renderBitmap_ && !onTarget) {
    BlitRenderBitmap(canvas, rect);
    return;
  }
  // Held to the end, also while waiting for the first frame: the painter's
  // detach takes it again in this thread.
  TThreadList<TGIFPainter>::Locked lock(LivePainters);
  if (ActivePainter && ActivePainter->TargetCanvas == &canvas && ActivePainter->TargetRect == rect) return;
  StopAnimation();

  TCanvas* target = &canvas;
  TRect targetRect = rect;
  if (!onTarget) {
    TBitmap* render = NewRenderBitmap();
    target = &render->Canvas();
    targetRect = target->ClipRect();
    // The animation is composed over what lay under the picture.
    target->CopyRect(targetRect, canvas, rect);
  }
  CreatePainter(&ActivePainter, *target, targetRect, paintOptions_);
  if (!ActivePainter) return;
  ActivePainter->Start();
  if (onTarget) return;
  TGuiThreadQueue::WaitUntil(
      [this] { return !ActivePainter || ActivePainter->Terminated() || ActivePainter->FramePainted; });
  BlitRenderBitmap(canvas, rect);
}

TGIFPainter* TGIFImage::CreatePainter(TGIFPainter** ref, TCanvas& canvas, const TRect& rect,
                                      TGIFPaintOptions options) {
  if (GetEmpty() || rect.Left >= rect.Right || rect.Top >= rect.Bottom) {
    if (ref) *ref = nullptr;
    return nullptr;
  }
  if (frames_->Count() == 1) options &= TGIFPaintOptions(~(paThreaded | paAnimate));
  auto painter = std::make_unique<TGIFPainter>(ref, *this, canvas, rect, options);
  LivePainters.Add(painter.get());
  painter->OnAnimationStart = OnAnimationStart;
  painter->OnBeforeFrame = OnBeforeFrame;
  painter->OnAfterFrame = OnAfterFrame;
  painter->OnAnimationLoop = OnAnimationLoop;
  painter->OnAnimationEnd = OnAnimationEnd;
  if (!(options & paThreaded)) {
    painter->Run();
    painter.reset();  // detaches
    if (ref) *ref = nullptr;
    return nullptr;
  }
  painter->Priority = PainterPriority;
  // From here the painter owns itself: it is freed after its run, which the
  // caller starts (or a stop resumes).
  return painter.release();
}

void TGIFImage::StopAnimation() {
  for (;;) {
    TGIFPainter* painter = nullptr;
    {
      TThreadList<TGIFPainter>::Locked lock(LivePainters);
      painter = ActivePainter;
      if (!painter) break;
      painter->Stop();
      if (!painter->Threaded()) break;
    }
    TGuiThreadQueue::WaitUntil([this, painter] {
      TThreadList<TGIFPainter>::Locked lock(LivePainters);
      return ActivePainter != painter;
    });
  }
  FreeRenderBitmap();
}

void TGIFImage::StopAllPainters() {
  for (;;) {
    {
      TThreadList<TGIFPainter>::Locked lock(LivePainters);
      std::vector<TGIFPainter*>& painters = lock.Items();
      if (painters.empty()) break;
      int threaded = 0;
      for (size_t i = painters.size(); i-- > 0;) {
        if (painters[i]->Threaded()) ++threaded;
        painters[i]->Stop();
      }
      if (threaded == 0) break;
    }
    TGuiThreadQueue::WaitUntil([this] { return !anyThreaded(LivePainters); });
  }
  FreeRenderBitmap();
}

void TGIFImage::AbandonPainters() {
  // There is no thread to kill: every threaded painter is told to stop and
  // the queue is serviced until each has detached. Requests of stopped
  // painters complete without running, so this lasts one frame build.
  {
    TThreadList<TGIFPainter>::Locked lock(LivePainters);
    for (size_t i = lock.Items().size(); i-- > 0;)
      if (lock.Items()[i]->Threaded()) lock.Items()[i]->Stop();
  }
  TGuiThreadQueue::WaitUntil([this] { return !anyThreaded(LivePainters); });
}

void TGIFImage::orphanPainters() {
  StopAllPainters();
  TThreadList<TGIFPainter>::Locked lock(LivePainters);
  for (size_t i = lock.Items().size(); i-- > 0;) lock.Items()[i]->OwnerImage = nullptr;
}

TBitmap* TGIFImage::GetRenderBitmap() {
  if (GetEmpty()) return nullptr;
  if (renderBitmap_) return renderBitmap_.get();
  renderBitmap_.reset(new TBitmap);
  renderBitmap_->OnChange = [this](TGraphic*) { Changed(); };
  TGIFSubImage* first = frames_->SubImages(0);
  if (first->Width() == GetWidth() && first->Height() == GetHeight()) {
    if (TBitmap* bitmap = first->AcquireBitmap()) renderBitmap_->Assign(*bitmap);
  } else {
    renderBitmap_->SetPalette(GetPalette());
    renderBitmap_->SetHeight(GetHeight());
    renderBitmap_->SetWidth(GetWidth());
    first->DrawFrame(renderBitmap_->Canvas(), renderBitmap_->Canvas().ClipRect(), false, false);
  }
  return renderBitmap_.get();
}

TBitmap* TGIFImage::NewRenderBitmap() {
  if (renderBitmap_) return renderBitmap_.get();
  renderBitmap_.reset(new TBitmap);
  renderBitmap_->OnChange = [this](TGraphic*) { Changed(); };
  renderBitmap_->SetPalette(GetPalette());
  renderBitmap_->SetHeight(GetHeight());
  renderBitmap_->SetWidth(GetWidth());
  return renderBitmap_.get();
}

void TGIFImage::FreeRenderBitmap() {
  if (ActivePainter) ActivePainter->Stop();
  renderBitmap_.reset();
}

void TGIFImage::BlitRenderBitmap(TCanvas& canvas, const TRect& rect) {
  TBitmap* bitmap = GetRenderBitmap();
  if (!bitmap) return;
  if (paintOptions_ & paTile) {
    ForEachTileCell(rect, 0, 0, GetWidth(), GetHeight(), GetWidth(), GetHeight(),
                    [&](const TRect& cell) { canvas.StretchDraw(cell, bitmap); });
    return;
  }
  canvas.StretchDraw(rect, bitmap);
}

void TGIFImage::SetPaintOptions(TGIFPaintOptions options) {
  if (options == paintOptions_) return;
  // The frames' caches are freed below: no painter thread may be building
  // one of them meanwhile.
  StopAllPainters();
  paintOptions_ = options;
  ResetPalettes();
  Changed();
}

void TGIFImage::ResetPalettes() {
  FreeRenderBitmap();
  SetPalette(nullptr);
  for (int i = 0; i < frames_->Count(); ++i) {
    TGIFSubImage* frame = frames_->SubImages(i);
    frame->ReleaseBitmap();
    frame->AssignFramePalette(nullptr);
  }
  if (header_->GlobalColorTable.Count() == 0 && frames_->Count() == 1) {
    TGIFSubImage* only = frames_->SubImages(0);
    header_->GlobalColorTable.Assign(only->LocalColorTable());
    only->LocalColorTable().Clear();
  }
}

void TGIFImage::AssignTo(TBitmap& bitmap) {
  if (TBitmap* render = GetRenderBitmap())
    bitmap.Assign(*render);
  else
    bitmap.SetSize(0, 0);
}

}  // namespace pellux

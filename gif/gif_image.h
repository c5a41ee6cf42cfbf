#pragma once
// The GIF picture: a graphic holding the header and the frames read from a
// GIF stream, with its warning and progress events.
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>

#include "gif/gif_header.h"
#include "gif/gif_paint_options.h"
#include "gif/gif_pixel_pool.h"
#include "gif/gif_subimage.h"
#include "gif/gif_unit.h"
#include "platform/threads/thread.h"
#include "platform/threads/thread_list.h"
#include "platform/gdi/graphic.h"

namespace pellux {

class TBitmap;
class TCanvas;
class TFrameDecodeAhead;

enum class TProgressStage { psStarting, psRunning, psEnding };

using TGIFWarningEvent = std::function<void(TGIFObject* sender, int severity, const std::string& message)>;
using TProgressEvent = std::function<void(TGIFObject* sender, TProgressStage stage, int percentDone,
                                          bool redrawNow, const TRect& rect, const std::string& message)>;

class TGIFImage : public TGraphic, public TGIFObject {
public:
  // Pixel data a picture may hold in all its frames together.
  static constexpr int64_t kDefaultPixelBudget = int64_t{4} << 30;
  static constexpr int64_t kDefaultKeptBitmapBytes = int64_t{8} << 20;

  TGIFImage();
  ~TGIFImage() override;

  TGIFHeader& Header() { return *header_; }
  const TGIFHeader& Header() const { return *header_; }
  TGIFImageList& Frames() { return *frames_; }
  const TGIFImageList& Frames() const { return *frames_; }

  int GetWidth() const override { return header_->ScreenDescriptor.LogicalScreenWidth; }
  int GetHeight() const override { return header_->ScreenDescriptor.LogicalScreenHeight; }
  // "Image width/height too small for contained frames" when a frame reaches
  // past the new size.
  void SetWidth(int width) override;
  void SetHeight(int height) override;
  bool GetEmpty() const override { return frames_->Count() == 0; }
  int BitDepth() const;
  int ColorResolution() const;

  // Replaces the content with the GIF at the stream's position. On failure
  // the stream is back where it was and what was read before stays.
  // A memory stream's bytes are read directly; a caller that wraps one
  // gives them with the overload below. The bytes of a TSharedBytesStream
  // are also kept by the compact frames, which refer into them.
  void LoadFromStream(TStream& stream) override;
  // The same for a caller that holds the stream's whole content in memory
  // (`streamBytes`, as many bytes as the stream has): the frames are decoded
  // from those bytes, ahead on threads where that pays.
  void LoadFromStream(TStream& stream, std::span<const uint8_t> streamBytes);
  void SaveToStream(TStream& stream) override;
  // Frame 0 at once, or an animation painter (gif_image_draw.cpp).
  void Draw(TCanvas& canvas, const TRect& rect) override;

  // "No global or local color table defined" when asked again while it
  // resolves (no table anywhere).
  HPALETTE GetPalette() override;
  void SetPalette(HPALETTE palette) override;

  // Drops every frame, the global colour table, the screen size, the palette.
  void Clear();

  virtual void ReportWarning(TGIFObject* sender, int severity, const std::string& message);
  void Progress(TGIFObject* sender, TProgressStage stage, int percentDone, bool redrawNow, const TRect& rect,
                const std::string& message);
  // Stream position as a rounded percentage of the stream's size.
  static int LoadPercent(TStream& stream);

  TGIFWarningEvent OnGIFWarning;
  TProgressEvent OnProgress;

  // Drawing and animation (gif_image_draw.cpp, gif_image_assign.cpp).
  TGIFPaintOptions PaintOptions() const { return paintOptions_; }
  // Stops and waits for the painters, then drops the rendered caches and
  // signals a change.
  void SetPaintOptions(TGIFPaintOptions options);
  bool UsesDitherPalette() const;
  TThreadPriority PainterPriority = tpNormal;
  int SpeedPercent = 100;
  TColor BackdropColor = clNone;
  TGIFPainterEvent OnAnimationStart;
  TGIFPainterEvent OnBeforeFrame;
  TGIFPainterEvent OnAfterFrame;
  TGIFPainterEvent OnAnimationLoop;
  TGIFPainterEvent OnAnimationEnd;
  // The painter started by the last draw; guarded by LivePainters' lock.
  TGIFPainter* ActivePainter = nullptr;
  TThreadList<TGIFPainter> LivePainters;
  // The error that ended the last painter's run, kept and shown to nobody.
  std::exception_ptr LastPainterError;

  // A frame of this picture (taken over), or one made from a graphic.
  int AddFrame(std::unique_ptr<TGIFSubImage> frame);
  int AddFrame(TGraphic& graphic);
  void Assign(TGraphic* source);
  void AssignTo(TBitmap& bitmap);
  TGIFPainter* CreatePainter(TGIFPainter** ref, TCanvas& canvas, const TRect& rect, TGIFPaintOptions options);
  void StopAnimation();
  void StopAllPainters();
  // Stops every threaded painter and services the GUI-thread queue until all
  // of them have detached; threads are never killed.
  void AbandonPainters();
  TBitmap* RenderBitmap() const { return renderBitmap_.get(); }
  TBitmap* GetRenderBitmap();
  TBitmap* NewRenderBitmap();
  void FreeRenderBitmap();
  void BlitRenderBitmap(TCanvas& canvas, const TRect& rect);
  void ResetPalettes();
  // The change notification from any thread: at once in the GUI thread,
  // queued for it from elsewhere (never blocking the caller).
  void NotifyChange(TGIFObject* sender);
  // Held while a palette is resolved or a frame is rendered: painters of
  // the same picture build frames in threads of their own.
  // Its place among the locks: lock_order.h.
  using TRenderLock = TRankedMutex<std::recursive_mutex, TLockRank::RenderLock>;
  TRenderLock& RenderLock() { return renderLock_; }

  // Pixel bytes of all frames together; a frame past it fails to allocate.
  int64_t PixelBudget = kDefaultPixelBudget;
  // Set before loading a picture that is only shown: its frames keep their
  // encoded data and decode again when drawn, and painters drop a frame's
  // bitmap once it is on the canvas, so memory holds about one frame's
  // pixels rather than all of them.
  bool CompactFrames = false;
  // A compact picture whose frames together hold no more pixel bytes than
  // this keeps their bitmaps: building them again would cost time each
  // pass and save little.
  int64_t KeptBitmapBytes = kDefaultKeptBitmapBytes;
  // Threads that decode frames ahead of the reader when the picture is read
  // from memory: -1 lets the machine and the picture's size decide, 0 keeps
  // every decode in the reader's thread. What the reader reports is the same
  // either way.
  int DecodeThreads = -1;
  // The reader leaves every frame it can to the decode-ahead threads and
  // waits for them (see TFrameDecodeAhead::SetReaderWaits): the threads'
  // road taken whatever the scheduling, for comparing the two roads.
  bool WaitForDecodeAhead = false;
  // Frame pixels below which the reader decodes alone (with DecodeThreads -1).
  static constexpr int64_t kDecodeAheadPixels = int64_t{2} << 20;
  // The frames being decoded ahead while LoadFromStream runs, else null.
  TFrameDecodeAhead* DecodeAhead() const { return decodeAhead_.get(); }
  // The content of the stream LoadFromStream reads, when its caller gave it;
  // else empty.
  std::span<const uint8_t> StreamBytes() const { return streamBytes_; }
  // Those bytes when they are shared (read from a TSharedBytesStream), else null.
  const TSharedBytes& SharedStreamBytes() const { return sharedBytes_; }
  // While LoadFromStream runs, the pixel buffers frames give up, for the
  // frames read next; else null (buffers go back to the system).
  TPixelBufferPool* ReadPixelPool() { return readDepth_ > 0 ? &readPixelPool_ : nullptr; }
  bool ClaimPixelBytes(int64_t bytes);
  void ReleasePixelBytes(int64_t bytes);
  int64_t PixelBytesInUse() const { return pixelBytesInUse_; }

private:
  std::unique_ptr<TGIFImageList> frames_;
  std::unique_ptr<TGIFHeader> header_;
  HPALETTE palette_ = nullptr;
  int64_t pixelBytesInUse_ = 0;
  std::unique_ptr<TFrameDecodeAhead> decodeAhead_;
  std::span<const uint8_t> streamBytes_;
  TSharedBytes sharedBytes_;  // the owner of streamBytes_ when it is shared
  void load(TStream& stream, std::span<const uint8_t> streamBytes, TSharedBytes shared);
  TPixelBufferPool readPixelPool_;
  int readDepth_ = 0;  // LoadFromStream calls under way (a handler may nest one)
  std::unique_ptr<TFrameDecodeAhead> startDecodeAhead(TStream& stream);

  struct BitmapDeleter {
    void operator()(TBitmap* bitmap) const noexcept;
  };
  void orphanPainters();
  TGIFPaintOptions paintOptions_ = kDefaultPaintOptions;
  bool drawInProgress_ = false;
  bool resolvingPalette_ = false;
  TRenderLock renderLock_;
  std::unique_ptr<TBitmap, BitmapDeleter> renderBitmap_;
  // Expires with the picture: queued change notifications check it.
  std::shared_ptr<TGIFImage*> self_ = std::make_shared<TGIFImage*>(this);
};

}  // namespace pellux

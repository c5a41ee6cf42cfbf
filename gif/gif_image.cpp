#include "gif/gif_image.h"

#include <algorithm>

#include "gif/gif_decode_ahead.h"
#include "gif/gif_strings.h"
#include "platform/core/scope_exit.h"
#include "platform/gdi/bitmap.h"

namespace pellux {

TGIFImage::TGIFImage()
    : frames_(std::make_unique<TGIFImageList>(this)), header_(std::make_unique<TGIFHeader>(this)) {
  // Needs both members in place, because UpdateScreenFlags asks the picture for a depth taken from
  // header and frames.
  Clear();
}

TGIFImage::~TGIFImage() {
  orphanPainters();
  // Expires before anything is torn down, so a queued change notification that checks it finds the
  // picture gone.
  self_.reset();
  frames_->Clear();
  header_.reset();
  frames_.reset();
  if (palette_) DeleteObject(palette_);
}

// Every frame is checked before anything changes, so a refusal leaves the picture as it was. A
// frame at Left 10 with width 50 needs a width of at least 60.
void TGIFImage::SetWidth(int width) {
  for (int i = 0; i < frames_->Count(); ++i) {
    const TGIFSubImage* frame = frames_->SubImages(i);
    if (frame->Left() + frame->Width() > width) RaiseGIFError(gif_strings::sWidthTooSmall);
  }
  if (width != header_->ScreenDescriptor.LogicalScreenWidth) {
    header_->ScreenDescriptor.LogicalScreenWidth = static_cast<uint16_t>(width);
    FreeRenderBitmap();
    Changed();
  }
}

void TGIFImage::SetHeight(int height) {
  for (int i = 0; i < frames_->Count(); ++i) {
    const TGIFSubImage* frame = frames_->SubImages(i);
    if (frame->Top() + frame->Height() > height) RaiseGIFError(gif_strings::sHeightTooSmall);
  }
  if (height != header_->ScreenDescriptor.LogicalScreenHeight) {
    header_->ScreenDescriptor.LogicalScreenHeight = static_cast<uint16_t>(height);
    FreeRenderBitmap();
    Changed();
  }
}

int TGIFImage::BitDepth() const {
  int depth = BitsForColors(header_->GlobalColorTable.Count());
  for (int i = 0; i < frames_->Count(); ++i) depth = std::max(depth, frames_->SubImages(i)->BitDepth());
  return depth;
}

int TGIFImage::ColorResolution() const {
  int resolution = header_->ColorResolution();
  for (int i = 0; i < frames_->Count(); ++i)
    resolution = std::max(resolution, frames_->SubImages(i)->ColorResolution());
  return resolution;
}

void TGIFImage::Clear() {
  // Painters read the frames dropped below, so they have to stop first.
  StopAllPainters();
  FreeRenderBitmap();
  frames_->Clear();
  header_->GlobalColorTable.Clear();
  header_->ScreenDescriptor.LogicalScreenHeight = 0;
  header_->ScreenDescriptor.LogicalScreenWidth = 0;
  // Computed from the global table and the frames, hence after both are emptied.
  header_->UpdateScreenFlags();
  SetPalette(nullptr);
}

void TGIFImage::LoadFromStream(TStream& stream) {
  if (auto* shared = dynamic_cast<TSharedBytesStream*>(&stream)) return load(stream, shared->Bytes(), shared->Shared());
  std::span<const uint8_t> bytes;
  if (auto* memory = dynamic_cast<TMemoryStream*>(&stream)) bytes = memory->Bytes();
  load(stream, bytes, nullptr);
}

void TGIFImage::LoadFromStream(TStream& stream, std::span<const uint8_t> streamBytes) {
  load(stream, streamBytes, nullptr);
}

void TGIFImage::load(TStream& stream, std::span<const uint8_t> streamBytes, TSharedBytes shared) {
  if (static_cast<int64_t>(streamBytes.size()) != stream.Size()) {
    streamBytes = {};
    shared.reset();
  }
  ++readDepth_;
  TScopeExit endRead([this] {
    if (--readDepth_ == 0) readPixelPool_.Clear();
  });
  Progress(this, TProgressStage::psStarting, 0, false, TRect{}, gif_strings::sLoading);
  try {
    Clear();
    const int64_t start = stream.Position();
    try {
      header_->LoadFromStream(stream);
      {
        // A handler may read another picture into this one meanwhile; each
        // load keeps its own helpers, stopped when its frames are read.
        std::unique_ptr<TFrameDecodeAhead> outer = std::move(decodeAhead_);
        const std::span<const uint8_t> outerBytes = streamBytes_;
        TSharedBytes outerShared = std::move(sharedBytes_);
        TScopeExit restore([&] {
          decodeAhead_ = std::move(outer);
          streamBytes_ = outerBytes;
          sharedBytes_ = std::move(outerShared);
        });
        streamBytes_ = streamBytes;
        sharedBytes_ = std::move(shared);
        decodeAhead_ = startDecodeAhead(stream);
        frames_->LoadFromStream(stream, *this);
      }
      TGIFTrailer trailer(this);
      trailer.LoadFromStream(stream);
    } catch (...) {
      stream.SetPosition(start);
      throw;
    }
  } catch (...) {
    Progress(this, TProgressStage::psEnding, 0, true, TRect{}, gif_strings::sLoading);
    throw;
  }
  Progress(this, TProgressStage::psEnding, 100, true, TRect{}, gif_strings::sLoading);
}

std::unique_ptr<TFrameDecodeAhead> TGIFImage::startDecodeAhead(TStream& stream) {
  if (streamBytes_.empty() || DecodeThreads == 0) return nullptr;
  const int workers = DecodeThreads > 0 ? DecodeThreads : TFrameDecodeAhead::AutomaticWorkers();
  if (workers <= 0) return nullptr;
  auto ahead = std::make_unique<TFrameDecodeAhead>(streamBytes_.data(), static_cast<int64_t>(streamBytes_.size()),
                                                   stream.Position(), GetWidth(), GetHeight(), sharedBytes_);
  if (DecodeThreads < 0 && ahead->ScannedPixels() < kDecodeAheadPixels) return nullptr;
  ahead->SetReaderWaits(WaitForDecodeAhead);
  if (ahead->Start(workers) == 0) return nullptr;
  return ahead;
}

// The picture owns its palette and deletes the old handle; without the equality test, setting the
// same handle again would delete the one being kept.
void TGIFImage::SetPalette(HPALETTE palette) {
  if (palette == palette_) return;
  if (palette_) DeleteObject(palette_);
  const bool renderStale = RenderBitmap() && RenderBitmap()->GetPalette() != palette;
  palette_ = palette;
  if (renderStale) {
    FreeRenderBitmap();
    PaletteModified = true;
    Changed();
  }
}

void TGIFImage::ReportWarning(TGIFObject* sender, int severity, const std::string& message) {
  if (OnGIFWarning) OnGIFWarning(sender, severity, message);
}

void TGIFImage::Progress(TGIFObject* sender, TProgressStage stage, int percentDone, bool redrawNow,
                         const TRect& rect, const std::string& message) {
  if (OnProgress) OnProgress(sender, stage, percentDone, redrawNow, rect, message);
}

int TGIFImage::LoadPercent(TStream& stream) {
  const int64_t size = stream.Size();
  if (size <= 0) return 0;
  const int64_t position = std::clamp<int64_t>(stream.Position(), 0, size);
  // Adding half the size rounds to the nearest percent: position 2 of 3 gives (200 + 1) / 3 = 67.
  return static_cast<int>((position * 100 + size / 2) / size);
}

bool TGIFImage::ClaimPixelBytes(int64_t bytes) {
  // Comparing with what is left, rather than adding first, keeps a huge request from overflowing.
  // With a budget of 100 and 70 in use, 30 is granted and 31 refused, and a refusal changes
  // nothing.
  if (bytes < 0 || bytes > PixelBudget - pixelBytesInUse_) return false;
  pixelBytesInUse_ += bytes;
  return true;
}

// Stops at zero, so releasing more than was claimed cannot enlarge the budget.
void TGIFImage::ReleasePixelBytes(int64_t bytes) { pixelBytesInUse_ = std::max<int64_t>(0, pixelBytesInUse_ - bytes); }

void TGIFImage::SaveToStream(TStream&) {
  throw EInvalidGraphicOperation("Saving GIF pictures is not supported");
}

}  // namespace pellux

#include "gif/gif_subimage.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "gif/gif_decode_ahead.h"
#include "gif/gif_extension_blocks.h"
#include "gif/gif_image.h"
#include "gif/gif_lzw.h"
#include "gif/gif_strings.h"
#include "platform/core/scope_exit.h"

namespace pellux {

void TImageDescriptor::Decode(const uint8_t* b) {
  ImageSeparator = b[0];
  ImageLeft = GetLE16(b + 1);
  ImageTop = GetLE16(b + 3);
  ImageWidth = GetLE16(b + 5);
  ImageHeight = GetLE16(b + 7);
  ImageFlags = b[9];
}

void TImageDescriptor::Encode(uint8_t* b) const {
  b[0] = ImageSeparator;
  PutLE16(b + 1, ImageLeft);
  PutLE16(b + 3, ImageTop);
  PutLE16(b + 5, ImageWidth);
  PutLE16(b + 7, ImageHeight);
  b[9] = ImageFlags;
}

TGIFSubImage::TGIFSubImage(TGIFImage* owner)
    : TGIFItem(owner), localColorTable_(*this), extensions_(owner) {}

TGIFSubImage::~TGIFSubImage() {
  if (OwnerList()) OwnerList()->Remove(this);
  Clear();
  SetFramePalette(nullptr);
}

TGIFColorMap& TGIFSubImage::EffectiveColorTable() {
  TGIFImage* image = OwnerImage();
  if (localColorTable_.Count() == 0 && image && image->Header().GlobalColorTable.Count() != 0)
    return image->Header().GlobalColorTable;
  return localColorTable_;
}

bool TGIFSubImage::IsEmpty() const {
  return (!pixels_ && !compact_) || pixelDataSize_ == 0 || Height() == 0 || Width() == 0;
}

uint8_t* TGIFSubImage::ReadablePixels() {
  if (!pixels_ && compact_ && pixelDataSize_ > 0) {
    restoring_ = true;
    TScopeExit done([this] { restoring_ = false; });
    TSharedBytesStream encoded(encoded_.Owner());
    encoded.SetPosition(encoded_.Offset());
    DecodeFrame(*this, encoded, encoded.Bytes(), false);
    encoded_.DoneWith();  // mapped bytes leave the resident set now and then
  }
  return pixels_.get();
}

void TGIFSubImage::ReleaseDecodedPixels() {
  if (!compact_ || !pixels_ || keptUntilBuilt_) return;
  // The claim on the picture's pixel budget stays: the frame is as large as
  // it was, wherever its pixels are.
  givePixelBuffer();
}

void TGIFSubImage::givePixelBuffer() {
  TGIFImage* image = OwnerImage();
  if (TPixelBufferPool* pool = image ? image->ReadPixelPool() : nullptr)
    pool->Give(std::move(pixels_), pixelDataSize_);
  pixels_.reset();
}

void TGIFSubImage::ReleaseKeptPixels() {
  if (!keptUntilBuilt_) return;
  keptUntilBuilt_ = false;
  ReleaseDecodedPixels();
}

void TGIFSubImage::compactAfterDecode(TStream& stream, int64_t start) {
  if (!pixels_) return;
  // A sub-block that claims more than the stream holds leaves the position
  // past its end; only the bytes that exist were decoded.
  const int64_t end = stream.Position();
  const int64_t stop = std::min(end, stream.Size());
  TGIFImage* image = OwnerImage();
  if (stop > start) {
    if (image && image->SharedStreamBytes()) {
      encoded_ = TSharedByteRange(image->SharedStreamBytes(), start, stop - start);
    } else {
      encoded_ = TSharedByteRange::Read(stream, start, stop - start);
      stream.SetPosition(end);
    }
  }
  compact_ = true;
  if (image && image->Frames().Count() == 0) {
    keptUntilBuilt_ = true;
    return;
  }
  // While frames are decoded ahead the buffer serves another frame rather
  // than going back to the system (with its page faults) each time.
  if (TFrameDecodeAhead* ahead = image ? image->DecodeAhead() : nullptr)
    ahead->Recycle(std::move(pixels_), pixelDataSize_);
  ReleaseDecodedPixels();
}

void TGIFSubImage::dropEncodedData() {
  keptUntilBuilt_ = false;
  if (!compact_ && encoded_.Empty()) return;
  if (compact_ && !pixels_ && OwnerImage()) OwnerImage()->ReleasePixelBytes(pixelDataSize_);
  if (compact_ && !pixels_) pixelDataSize_ = 0;
  compact_ = false;
  encoded_.Reset();
}

void TGIFSubImage::EvictBitmap() {
  if (!Bitmap) return;
  Bitmap.reset();
  bitmapEvicted_ = true;
  ahead_ = TAheadBuild::NotAhead;
}

uint8_t* TGIFSubImage::RowPointer(int y) {
  if (y < 0 || y >= Height()) RaiseGIFError(gif_strings::sInvalidPixelCoordinates);
  EnsurePixels();
  return pixels_.get() + static_cast<int64_t>(y) * Width();
}

uint8_t TGIFSubImage::PixelAt(int x, int y) {
  if (x < 0 || x >= Width()) RaiseGIFError(gif_strings::sInvalidPixelCoordinates);
  return RowPointer(y)[x];
}

void TGIFSubImage::AllocatePixels() { adoptPixels(nullptr); }

void TGIFSubImage::adoptPixels(TPixelBuffer pixels) {
  // A new buffer outside a restore replaces what the encoded data held.
  if (!restoring_) dropEncodedData();
  FreePixels();
  const int64_t size = static_cast<int64_t>(Width()) * Height();
  if (size == 0) return;
  if (size > std::numeric_limits<int32_t>::max()) throw EOutOfMemory(SOutOfMemory);
  TGIFImage* image = OwnerImage();
  if (image && !image->ClaimPixelBytes(size)) throw EOutOfMemory(SOutOfMemory);
  if (!pixels && image) {
    if (TPixelBufferPool* pool = image->ReadPixelPool()) pixels = pool->TakeZeroed(size);
  }
  if (!pixels) {
    pixels.reset(static_cast<uint8_t*>(std::calloc(static_cast<size_t>(size), 1)));
    if (!pixels) {
      if (image) image->ReleasePixelBytes(size);
      throw EOutOfMemory(SOutOfMemory);
    }
  }
  pixels_ = std::move(pixels);
  pixelDataSize_ = static_cast<int32_t>(size);
}

namespace {

// A decode run again after a warning handler threw: the warnings it already
// had pass in silence, the handler's exception comes back where the handler
// threw it, and what follows goes to the handler as in a first decode.
class TResumedWarnings final : public TDecodeWarningSink {
public:
  TResumedWarnings(TGIFSubImage& frame, size_t delivered, std::exception_ptr thrown)
      : frame_(frame), delivered_(delivered), thrown_(std::move(thrown)) {}
  void Warning(const char* message) override {
    if (seen_ < delivered_) {
      ++seen_;
      return;
    }
    if (thrown_) {
      ++seen_;
      std::rethrow_exception(std::exchange(thrown_, nullptr));
    }
    frame_.ReportWarning(1, message);
  }

private:
  TGIFSubImage& frame_;
  size_t delivered_;
  size_t seen_ = 0;
  std::exception_ptr thrown_;
};

}  // namespace

bool TGIFSubImage::takeDecodedAhead(TStream& stream, int64_t dataStart) {
  TGIFImage* image = OwnerImage();
  TFrameDecodeAhead* ahead = image ? image->DecodeAhead() : nullptr;
  const std::span<const uint8_t> bytes = image->StreamBytes();
  if (!ahead || bytes.empty()) return false;
  const TFrameLayout layout = DecodeLayout(*this);
  std::unique_ptr<TDecodedAhead> decoded = ahead->Take(bytes.data(), dataStart, layout);
  if (!decoded) return false;

  adoptPixels(std::move(decoded->Pixels));
  for (size_t i = 0; i < decoded->Warnings.size(); ++i) {
    try {
      ReportWarning(1, decoded->Warnings[i]);
    } catch (...) {
      // The decode would have stopped in this warning and finished from
      // there; it is deterministic, so running it again shows how.
      TResumedWarnings resumed(*this, i, std::current_exception());
      stream.SetPosition(dataStart);
      DecodeFrame(*this, stream, bytes, resumed);
      return true;
    }
  }
  if (!(DecodeLayout(*this) == layout)) {
    // A handler changed the frame while its warnings came: decode for the
    // frame as it is now, the warnings already given.
    TResumedWarnings resumed(*this, decoded->Warnings.size(), nullptr);
    stream.SetPosition(dataStart);
    DecodeFrame(*this, stream, bytes, resumed);
    return true;
  }
  stream.SetPosition(decoded->End);
  if (decoded->Error) std::rethrow_exception(decoded->Error);
  return true;
}

void TGIFSubImage::FreePixels() {
  if (!restoring_) dropEncodedData();
  if ((pixels_ || compact_) && OwnerImage()) OwnerImage()->ReleasePixelBytes(pixelDataSize_);
  givePixelBuffer();
  pixelDataSize_ = 0;
}

void TGIFSubImage::EnsurePixels() {
  if (!ReadablePixels()) AllocatePixels();
  if (pixelDataSize_ == 0) RaiseGIFError(gif_strings::sImageEmpty);
}

void TGIFSubImage::Resize(int height, int width) {
  const bool resized = width != ImageDescriptor.ImageWidth || height != ImageDescriptor.ImageHeight;
  ImageDescriptor.ImageWidth = static_cast<uint16_t>(width);
  ImageDescriptor.ImageHeight = static_cast<uint16_t>(height);
  if (resized) {
    FreeBitmap();
    FreeMask();
    FreePixels();
    AllocatePixels();
  }
}

void TGIFSubImage::SetFrameBounds(int left, int top, int height, int width) {
  ImageDescriptor.ImageLeft = static_cast<uint16_t>(left);
  ImageDescriptor.ImageTop = static_cast<uint16_t>(top);
  Resize(height, width);
  TGIFImage* image = OwnerImage();
  if (!image) return;
  bool warned = false;
  if (image->GetWidth() < left + width) {
    if (image->GetWidth() > 0) {
      ReportWarning(1, gif_strings::sWidthTooSmall);
      warned = true;
    }
    image->SetWidth(left + width);
  }
  if (image->GetHeight() < top + height) {
    if (image->GetHeight() > 0) {
      ReportWarning(1, gif_strings::sHeightTooSmall);
      warned = true;
    }
    image->SetHeight(top + height);
  }
  if (warned) ReportWarning(1, gif_strings::sImageExceedsScreen);
}

void TGIFSubImage::FreeMask() {
  if (Mask) DeleteObject(Mask);
  Mask = nullptr;
  MaskPending = true;
}

void TGIFSubImage::SetFramePalette(HPALETTE palette) {
  if (palette == Palette) return;
  if (Palette) DeleteObject(Palette);
  Palette = palette;
}

void TGIFSubImage::Clear() {
  extensions_.Clear();
  localColorTable_.Clear();
  FreePixels();
  // An emptied frame covers nothing, so the logical screen is left alone:
  // growing it could fail (another frame reaching past it) and Clear runs
  // from the destructor.
  Resize(0, Width());
  Resize(0, 0);
  TransparentFlag = false;
  ControlExtension = nullptr;
  FreeBitmap();
  FreeMask();
}

void TGIFSubImage::LoadFromStream(TStream& stream) {
  Clear();
  extensions_.LoadFromStream(stream, *this);
  uint8_t next = 0;
  if (!TryReadByte(stream, next)) return;  // extensions only
  stream.Seek(-1, TSeekOrigin::soCurrent);
  if (next == 0x3B || next == 0) return;  // extensions only

  uint8_t descriptor[TImageDescriptor::kSize];
  ReadExact(stream, descriptor, sizeof descriptor);
  ImageDescriptor.Decode(descriptor);
  if (ImageDescriptor.ImageHeight == 0 || ImageDescriptor.ImageWidth == 0) {
    TGIFImage* image = OwnerImage();
    ImageDescriptor.ImageHeight = static_cast<uint16_t>(image ? image->GetHeight() : 0);
    ImageDescriptor.ImageWidth = static_cast<uint16_t>(image ? image->GetWidth() : 0);
    ReportWarning(1, gif_strings::sImageExceedsScreen);
  }
  CheckCanvasSize(gif_strings::sFrame, ImageDescriptor.ImageWidth, ImageDescriptor.ImageHeight);
  if (ImageDescriptor.ImageFlags & 0x80)
    localColorTable_.LoadFromStream(stream, 2 << (ImageDescriptor.ImageFlags & 7));
  const int64_t dataStart = stream.Position();
  if (!takeDecodedAhead(stream, dataStart)) {
    TGIFImage* owner = OwnerImage();
    DecodeFrame(*this, stream, owner ? owner->StreamBytes() : std::span<const uint8_t>{});
  }
  TGIFImage* image = OwnerImage();
  if (image && image->CompactFrames) compactAfterDecode(stream, dataStart);
}

void TGIFImageList::LoadFromStream(TStream& stream, TGIFImage& parent) {
  auto nextNonZero = [&stream](uint8_t& b) {
    do {
      if (!TryReadByte(stream, b)) return false;
    } while (b == 0);
    return true;
  };
  uint8_t b = 0;
  if (!nextNonZero(b)) return;
  while (b != 0x3B) {
    stream.Seek(-1, TSeekOrigin::soCurrent);
    if (b == 0x21 || b == 0x2C) {
      auto frame = std::make_unique<TGIFSubImage>(&parent);
      frame->LoadFromStream(stream);  // a failure frees the frame on the way out
      Add(std::move(frame));
      parent.Progress(this, TProgressStage::psRunning, parent.LoadPercent(stream), false, TRect{},
                      gif_strings::sLoading);
    } else {
      ReportWarning(1, gif_strings::sUnknownBlockType);
      stream.Seek(-1, TSeekOrigin::soCurrent);
      return;
    }
    if (!nextNonZero(b)) return;
  }
  stream.Seek(-1, TSeekOrigin::soCurrent);
}

}  // namespace pellux

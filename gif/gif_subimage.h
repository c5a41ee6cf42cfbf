#pragma once
// One frame: its image descriptor, local colour table, extensions, pixel
// indices and the rendering cache the renderer fills; and the frame list.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "platform/core/shared_bytes.h"
#include "platform/core/streams.h"

#include "gif/gif_colormap.h"
#include "gif/gif_extension.h"
#include "gif/gif_item.h"
#include "platform/gdi/types.h"

namespace pellux {

class TBitmap;  // arrives with the raster layer
class TCanvas;
class TGIFGraphicControlExtension;

// The renderer supplies the way its bitmap is freed, so this unit does not
// need the bitmap's definition.
struct TBitmapDeleter {
  void (*Free)(TBitmap*) = nullptr;
  void operator()(TBitmap* bitmap) const noexcept {
    if (Free) Free(bitmap);
  }
};
using TFrameBitmap = std::unique_ptr<TBitmap, TBitmapDeleter>;
// An empty bitmap in the form the frame cache holds (gif_frame_render.cpp).
TFrameBitmap MakeFrameBitmap();

struct TPixelBufferFree {
  void operator()(uint8_t* p) const noexcept { std::free(p); }
};
// A frame's pixel indices, from calloc.
using TPixelBuffer = std::unique_ptr<uint8_t, TPixelBufferFree>;

struct TDecodedAhead;

// The 10 bytes of the image descriptor, as stored.
struct TImageDescriptor {
  static constexpr int kSize = 10;
  uint8_t ImageSeparator = 0x2C;
  uint16_t ImageLeft = 0;
  uint16_t ImageTop = 0;
  uint16_t ImageWidth = 0;
  uint16_t ImageHeight = 0;
  uint8_t ImageFlags = 0;  // bit 7 local table, 6 interlaced, 5 sort, 0..2 size

  void Decode(const uint8_t* bytes);
  void Encode(uint8_t* bytes) const;
};

class TGIFSubImage final : public TGIFItem {
public:
  explicit TGIFSubImage(TGIFImage* owner);
  ~TGIFSubImage() override;

  // Rendering cache, filled by the renderer.
  TFrameBitmap Bitmap;
  HBITMAP Mask = nullptr;  // owned monochrome bitmap handle
  bool MaskPending = true;
  HPALETTE Palette = nullptr;  // owned

  TImageDescriptor ImageDescriptor;
  bool TransparentFlag = false;
  // The first graphic control extension of this frame (one of Extensions).
  TGIFGraphicControlExtension* ControlExtension = nullptr;

  TGIFExtensionList& Extensions() { return extensions_; }
  const TGIFExtensionList& Extensions() const { return extensions_; }
  TGIFLocalColorMap& LocalColorTable() { return localColorTable_; }
  const TGIFLocalColorMap& LocalColorTable() const { return localColorTable_; }

  // Null while a compact frame holds only its encoded data.
  uint8_t* PixelData() const { return pixels_.get(); }
  int32_t PixelDataSize() const { return pixelDataSize_; }

  // Compact: a frame read into a picture with CompactFrames set keeps the
  // encoded image data it was decoded from and gives its pixel buffer back; the
  // pixels are decoded again, in silence, when they are wanted. Meant for a
  // picture that is only shown: writes through PixelData() are not kept.
  // The encoded data is a range of the bytes the picture was read from when
  // its reader shared them (TSharedBytesStream), else a copy of its own.
  bool IsCompact() const { return compact_; }
  // The pixels, decoded again when only the encoded data is held (null for
  // an empty frame). The buffer stays until ReleaseDecodedPixels.
  uint8_t* ReadablePixels();
  // A compact frame goes back to its encoded data; others keep their pixels
  // (and so does a first frame whose bitmap was never built).
  void ReleaseDecodedPixels();
  // Ends that exception when no bitmap was built after all.
  void ReleaseKeptPixels();

  int Left() const { return ImageDescriptor.ImageLeft; }
  int Top() const { return ImageDescriptor.ImageTop; }
  int Width() const { return ImageDescriptor.ImageWidth; }
  int Height() const { return ImageDescriptor.ImageHeight; }
  void SetLeft(int value) { SetFrameBounds(value, Top(), Height(), Width()); }
  void SetTop(int value) { SetFrameBounds(Left(), value, Height(), Width()); }
  void SetWidth(int value) { SetFrameBounds(Left(), Top(), Height(), value); }
  void SetHeight(int value) { SetFrameBounds(Left(), Top(), value, Width()); }
  TRect BoundsRect() const { return Rect(Left(), Top(), Left() + Width(), Top() + Height()); }
  bool IsInterlaced() const { return ImageDescriptor.ImageFlags & 0x40; }
  int BitDepth() const { return localColorTable_.BitDepth(); }
  int ColorResolution() const { return BitDepth() - 1; }
  // The global table when this frame has none and the global one has entries.
  TGIFColorMap& EffectiveColorTable();
  bool IsEmpty() const;

  // "Invalid pixel coordinates" outside the frame; EnsurePixels first.
  uint8_t* RowPointer(int y);
  uint8_t PixelAt(int x, int y);
  // A zero-filled buffer of Width x Height bytes (none when that is 0);
  // the out-of-memory error when it cannot be had.
  void AllocatePixels();
  void FreePixels();
  // AllocatePixels when there is no buffer; "Image is empty" for size 0.
  void EnsurePixels();
  void SetFrameBounds(int left, int top, int height, int width);

  void FreeBitmap() {
    Bitmap.reset();
    bitmapEvicted_ = false;
    ahead_ = TAheadBuild::NotAhead;
  }
  // Evicts the cached bitmap: drops it to save memory only. An evicted
  // bitmap built again is the same bitmap, so that build reports no progress
  // and notifies nothing.
  void EvictBitmap();
  void FreeMask();
  // Replaces the cached palette handle, deleting the old one.
  void SetFramePalette(HPALETTE palette);

  // Rendering (gif_frame_render.cpp): the cached bitmap, built on first use
  // (null for an empty frame or a cancelled build), and the mask with it.
  TBitmap* AcquireBitmap();
  TFrameBitmap BuildBitmap(bool reportProgress = true);
  // Builds the cached bitmap ahead of its use (from another thread, while
  // a painter waits) when that build sends nothing: a bitmap dropped for
  // memory, or a first build whose progress nobody watches. AcquireBitmap
  // then finds it and does what the build would have done after it. A
  // failed build is left to AcquireBitmap, which reports it.
  void BuildBitmapAhead();
  // Puts a bitmap built ahead and not acquired back to how it was before.
  void DiscardBitmapBuiltAhead();
  bool MaskAvailable();
  void ReleaseBitmap() { FreeBitmap(); }
  void ReleaseMask() { FreeMask(); }
  HPALETTE FramePalette();
  // Like SetFramePalette, and drops a bitmap built with another palette.
  void AssignFramePalette(HPALETTE palette);
  void AssignTo(TBitmap& bitmap);
  // Copies another frame: descriptor, pixels, colours, extensions (written
  // and read back in GIF form) and a rendered bitmap (gif_image_assign.cpp).
  void Assign(TGIFSubImage& source);
  // Drawing (gif_frame_draw.cpp): where the frame lands when the logical
  // screen is mapped onto `rect`, and the frame drawn there.
  TRect FrameTargetRect(const TRect& rect) const;
  void DrawFrame(TCanvas& canvas, const TRect& rect, bool transparent, bool tile);

  void Clear();
  void LoadFromStream(TStream& stream) override;

private:
  // New size; the caches and pixels are dropped when it changes.
  void Resize(int height, int width);

  // Keeps the image data read by LoadFromStream (from the code size byte
  // to where the decoder left the stream) and lets the pixels go.
  void compactAfterDecode(TStream& stream, int64_t start);
  void dropEncodedData();
  // Takes pixels decoded ahead as AllocatePixels and DecodeFrame would have
  // made them, and reports what the decode reported; false when none were.
  bool takeDecodedAhead(TStream& stream, int64_t dataStart);
  // AllocatePixels with a buffer decoded elsewhere (of at least Width x
  // Height bytes) in place of a new zero-filled one; the same claim, errors.
  void adoptPixels(TPixelBuffer pixels);
  // Drops pixels_, into the picture's read pool while it reads.
  void givePixelBuffer();

  TPixelBuffer pixels_;
  int32_t pixelDataSize_ = 0;
  TSharedByteRange encoded_;
  bool compact_ = false;    // pixels_ may be dropped; encoded_ restores them
  bool restoring_ = false;  // decoding encoded_ again
  // Kept until built: the first frame of a compact picture keeps its decoded
  // pixels until its first bitmap is built: start-up reads them twice more (the hidden data,
  // the first paint), and decoding them again would sit on the way to the
  // first picture. One frame's pixels at most.
  bool keptUntilBuilt_ = false;
  bool bitmapEvicted_ = false;
  // What BuildBitmapAhead built and AcquireBitmap has not taken yet.
  enum class TAheadBuild : uint8_t { NotAhead, First, Rebuilt };
  TAheadBuild ahead_ = TAheadBuild::NotAhead;
  bool maskPendingBeforeAhead_ = false;
  TGIFLocalColorMap localColorTable_;
  TGIFExtensionList extensions_;
};

class TGIFImageList final : public TGIFList {
public:
  using TGIFList::TGIFList;
  TGIFSubImage* SubImages(int index) const { return static_cast<TGIFSubImage*>(Items(index)); }
  // Reads frames up to the trailer (which it leaves in the stream).
  void LoadFromStream(TStream& stream, TGIFImage& parent);
};

}  // namespace pellux

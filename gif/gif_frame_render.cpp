// A frame becomes an 8-bit bitmap whose colour table is the frame's palette,
// and a monochrome mask of its transparent pixels, in one pass over its
// pixel indices. Both are cached in the frame until something makes them
// stale.
#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "gif/gif_dib.h"
#include "gif/gif_extension_blocks.h"
#include "gif/gif_image.h"
#include "gif/gif_render_strings.h"
#include "gif/gif_subimage.h"
#include "platform/core/scope_exit.h"
#include "platform/core/zero_bytes.h"
#include "platform/gdi/raster.h"

namespace pellux {

namespace {
void freeFrameBitmap(TBitmap* bitmap) { delete bitmap; }

void sendProgress(TGIFSubImage& frame, TProgressStage stage, int percent, bool redraw) {
  if (TGIFImage* image = frame.OwnerImage())
    image->Progress(&frame, stage, percent, redraw, TRect{}, gif_render_strings::sRendering);
}

std::unique_lock<TGIFImage::TRenderLock> renderGuard(TGIFImage* image) {
  return image ? std::unique_lock(image->RenderLock()) : std::unique_lock<TGIFImage::TRenderLock>();
}

// A frame's pixels must stay addressable as one block, as a bitmap image
// with headers and a full colour table would.
constexpr int64_t kLargestBitmapBytes = int64_t(std::numeric_limits<int32_t>::max()) - TDIBWriter::kFileHeaderSize -
                                        TDIBWriter::kInfoHeaderSize - 256 * 4;

// 256 entries, the palette's first and zero after them.
std::vector<RGBQUAD> colorTableOf(HPALETTE palette) {
  std::vector<RGBQUAD> table(256, RGBQUAD{0, 0, 0, 0});
  unsigned n = palette ? GetPaletteEntries(palette, 0, 0, nullptr) : 0;
  n = std::min(n, 256u);
  PALETTEENTRY entries[256] = {};
  if (n > 0) n = GetPaletteEntries(palette, 0, n, entries);
  for (unsigned i = 0; i < n; ++i) table[i] = RGBQUAD{entries[i].peBlue, entries[i].peGreen, entries[i].peRed, 0};
  return table;
}
}  // namespace

namespace {
// Sets the bit of every pixel equal to `index` (most significant bit
// first) and tells whether there was one: eight pixels to a mask byte,
// without a branch per pixel.
bool markTransparent(const uint8_t* indices, int width, uint8_t index, uint8_t* maskRow) {
  uint8_t any = 0;
  int x = 0;
  for (; x + 8 <= width; x += 8) {
    uint8_t bits = 0;
    for (int k = 0; k < 8; ++k) bits = uint8_t((bits << 1) | (indices[x + k] == index));
    maskRow[x >> 3] = bits;
    any |= bits;
  }
  if (x < width) {
    uint8_t bits = 0;
    for (int k = 0; x + k < width; ++k) bits |= uint8_t((indices[x + k] == index) << (7 - k));
    maskRow[x >> 3] = bits;
    any |= bits;
  }
  return any != 0;
}
}  // namespace

TFrameBitmap MakeFrameBitmap() { return TFrameBitmap(new TBitmap, TBitmapDeleter{&freeFrameBitmap}); }

HPALETTE TGIFSubImage::FramePalette() {
  TGIFImage* image = OwnerImage();
  // One resolver at a time: a painter thread building a frame and the GUI
  // thread asking for a palette must not fill the caches together.
  auto guard = renderGuard(image);
  if (Bitmap && Bitmap->GetPalette()) return Bitmap->GetPalette();
  if (Palette) return Palette;
  if (image && image->UsesDitherPalette()) {
    Palette = CreateColorCubePalette();
    return Palette;
  }
  if (LocalColorTable().Count() > 0) {
    Palette = LocalColorTable().CreatePaletteHandle();
    return Palette;
  }
  return image ? image->GetPalette() : nullptr;
}

void TGIFSubImage::AssignFramePalette(HPALETTE palette) {
  if (palette == Palette) return;
  if (Palette) DeleteObject(Palette);
  Palette = palette;
  if (Bitmap && palette != Bitmap->GetPalette()) {
    ReleaseBitmap();
    if (TGIFImage* image = OwnerImage()) {
      image->PaletteModified = true;
      image->NotifyChange(this);
    }
  }
}

TFrameBitmap TGIFSubImage::BuildBitmap(bool reportProgress) {
  // Pixels decoded again for this build, or kept for it, go back once it is done.
  const bool decodedHere = IsCompact() && (!PixelData() || keptUntilBuilt_);
  TScopeExit release([&] {
    if (!decodedHere) return;
    keptUntilBuilt_ = false;
    ReleaseDecodedPixels();
  });
  TFrameBitmap bitmap = MakeFrameBitmap();
  const int width = Width();
  const int height = Height();
  if (width <= 0 || height <= 0) RaiseGIFError(gif_render_strings::sInvalidDimensions);
  if (AlignedRowBytes(width, 8, 32) * height > kLargestBitmapBytes) throw EOutOfMemory(gif_render_strings::sDIBAllocation);

  const bool wantMask = MaskPending && TransparentFlag && ControlExtension;
  MaskPending = false;
  const int transparentIndex = wantMask ? ControlExtension->TransparentIndex() : -1;
  const size_t maskRowBytes = (size_t(width) + 15) / 16 * 2;
  std::vector<uint8_t> mask(wantMask ? maskRowBytes * size_t(height) : 0, 0);
  bool anyTransparent = false;

  // The frame's indices go straight into the bitmap's rows.
  bitmap->LoadIndexedRows(width, height, colorTableOf(FramePalette()), [&](int y, uint8_t* row) {
    if (reportProgress && y % 32 == 0) sendProgress(*this, TProgressStage::psRunning, MulDiv(y, 100, height), false);
    const uint8_t* indices = RowPointer(y);
    // The bitmap's rows start zero: rows of index 0 (a frame whose data
    // stopped early) need no copy and stay unmapped.
    if (!AllZeroBytes(indices, size_t(width))) std::memcpy(row, indices, size_t(width));
    if (wantMask && transparentIndex >= 0 && transparentIndex <= 255)
      anyTransparent |= markTransparent(indices, width, uint8_t(transparentIndex),
                                        mask.data() + maskRowBytes * size_t(y));
  });
  if (anyTransparent) {
    // Without a mask bitmap the frame is simply drawn opaque.
    if (HBITMAP created = CreateBitmap(width, height, 1, 1, mask.data())) {
      if (Mask) DeleteObject(Mask);
      Mask = created;
    }
  }
  return bitmap;
}

TBitmap* TGIFSubImage::AcquireBitmap() {
  TGIFImage* image = OwnerImage();
  // Several painters of one picture may ask for the same frame at once.
  auto guard = renderGuard(image);
  if (Bitmap) {
    const TAheadBuild ahead = std::exchange(ahead_, TAheadBuild::NotAhead);
    if (ahead != TAheadBuild::First) return Bitmap.get();
    if (!image || !image->OnProgress) {
      // Built ahead in silence: what the build does after it is still due.
      if (image && image->PaletteModified) image->NotifyChange(this);
      return Bitmap.get();
    }
    // Someone watches the progress now: the first build is made again here.
    Bitmap.reset();
  }
  if (IsEmpty()) return nullptr;
  if (bitmapEvicted_) {
    // Built before and dropped for memory: to everyone else it never left.
    Bitmap = BuildBitmap(false);
    bitmapEvicted_ = false;
    return Bitmap.get();
  }
  try {
    sendProgress(*this, TProgressStage::psStarting, 0, false);
    try {
      if (image && image->UsesDitherPalette())
        RaiseGIFError(gif_render_strings::sNoDitheredBuild);  // the colour reduction is not part of the viewer
      Bitmap = BuildBitmap();
    } catch (...) {
      sendProgress(*this, TProgressStage::psEnding, 0, image && image->PaletteModified);
      if (image && image->PaletteModified) image->NotifyChange(this);
      throw;
    }
    sendProgress(*this, TProgressStage::psEnding, 100, image && image->PaletteModified);
    if (image && image->PaletteModified) image->NotifyChange(this);
  } catch (const EAbort&) {
    // A progress handler cancelled the build: the result is what there is.
  }
  return Bitmap.get();
}

void TGIFSubImage::BuildBitmapAhead() {
  TGIFImage* image = OwnerImage();
  auto guard = renderGuard(image);
  if (Bitmap || IsEmpty() || !image) return;
  if (!bitmapEvicted_ && (image->OnProgress || image->PaletteModified || image->UsesDitherPalette())) return;
  const bool maskPending = MaskPending;
  try {
    Bitmap = BuildBitmap(false);
  } catch (...) {
    MaskPending = maskPending;  // so that the build in its place makes the mask
    throw;
  }
  ahead_ = bitmapEvicted_ ? TAheadBuild::Rebuilt : TAheadBuild::First;
  maskPendingBeforeAhead_ = maskPending;
  bitmapEvicted_ = false;
}

void TGIFSubImage::DiscardBitmapBuiltAhead() {
  auto guard = renderGuard(OwnerImage());
  if (ahead_ == TAheadBuild::NotAhead) return;
  Bitmap.reset();
  if (maskPendingBeforeAhead_) FreeMask();  // made with the bitmap: goes with it
  bitmapEvicted_ = ahead_ == TAheadBuild::Rebuilt;
  ahead_ = TAheadBuild::NotAhead;
}

bool TGIFSubImage::MaskAvailable() {
  auto guard = renderGuard(OwnerImage());
  if (MaskPending && TransparentFlag) {
    ReleaseBitmap();
    AcquireBitmap();
  }
  return Mask != nullptr;
}

void TGIFSubImage::AssignTo(TBitmap& bitmap) {
  if (TBitmap* source = AcquireBitmap())
    bitmap.Assign(*source);
  else
    bitmap.SetSize(0, 0);
}

}  // namespace pellux

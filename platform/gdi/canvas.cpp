// Canvas operations: thin over the raster calls, adding what the class
// library adds (brush, copy mode, the bitmap stretch rules, notifications).
#include "platform/gdi/canvas.h"

#include <algorithm>

#include "platform/core/errors.h"
#include "platform/gdi/bitmap.h"
#include "platform/os/error_text.h"

namespace pellux {

// A null buffer or an empty area gets a plain memory context instead of a surface one. That
// context holds the shared 1 x 1 stock bitmap, which ClipRect reports as an empty rectangle.
TCanvas::TCanvas(uint32_t* pixels, int width, int height, int strideBytes)
    : pixels_(pixels), surfaceWidth_(width), surfaceHeight_(height) {
  dc_ = (pixels && width > 0 && height > 0) ? CreateSurfaceDC(pixels, width, height, strideBytes)
                                             : CreateCompatibleDC(nullptr);
  CheckSystemCall(dc_ != nullptr);
}

TCanvas::TCanvas(HDC memoryDc) : dc_(memoryDc) {}

std::unique_ptr<TCanvas> TCanvas::CreateWithPixels(int width, int height, TColor background) {
  width = std::max(width, 0), height = std::max(height, 0);
  // Pixels are 0x00RRGGBB words, so the colour's bytes are placed one by one: red 0x12, green 0x34
  // and blue 0x56 give 0x00123456.
  std::vector<uint32_t> pixels(size_t(width) * size_t(height),
                               uint32_t(BlueOf(background)) | (uint32_t(GreenOf(background)) << 8) |
                                   (uint32_t(RedOf(background)) << 16));
  auto canvas = std::make_unique<TCanvas>(pixels.data(), width, height, width * 4);
  canvas->ownedPixels_ = std::move(pixels);  // the vector's buffer moves with it
  return canvas;
}

// The context is deleted in the body, before the members are destroyed, so it never outlives the
// pixels held by ownedPixels_ or store_. Liveness tokens expire before either goes.
TCanvas::~TCanvas() {
  alive_.reset();
  DeleteDC(dc_);
}

TRect TCanvas::ClipRect() const {
  TBitmapObject* surface = LookupGdiObjectAs<TDcObject>(dc_)->Surface();
  if (!surface || surface->stock) return TRect{};
  return Rect(0, 0, surface->Width(), surface->Height());
}

void TCanvas::Changing() {
  if (OnChanging) OnChanging();
}
void TCanvas::Changed() {
  if (OnChange) OnChange();
}

void TCanvas::FillRect(const TRect& rect) {
  if (Brush.Style == bsClear) return;
  Changing();
  SetDCBrushColor(dc_, COLORREF(Brush.Color) & 0xFFFFFF);
  PatBlt(dc_, rect.Left, rect.Top, rect.Width(), rect.Height(), ropPatCopy);
  Changed();
}

// The source raises its own pair of notifications, nested inside this canvas's pair, although it
// is only read. When both are the same canvas, its handlers run twice for one copy. The stretch
// mode is whatever the context holds, for example the one the last StretchDraw left there.
void TCanvas::CopyRect(const TRect& dest, TCanvas& source, const TRect& sourceRect) {
  Changing();
  source.Changing();
  StretchBlt(dc_, dest.Left, dest.Top, dest.Width(), dest.Height(), source.Handle(), sourceRect.Left,
             sourceRect.Top, sourceRect.Width(), sourceRect.Height(), CopyMode);
  source.Changed();
  Changed();
}

void TCanvas::StretchDraw(const TRect& rect, TGraphic* graphic) {
  if (!graphic) return;
  if (auto* bitmap = dynamic_cast<TBitmap*>(graphic)) {
    if (bitmap->GetEmpty()) return;
    Changing();
    // The bitmap's palette is in the context only for the copy; the previous one goes back before
    // Changed, so handlers find the context's own palette.
    HPALETTE palette = bitmap->GetPalette();
    HPALETTE old = palette ? SelectPalette(dc_, palette, true) : nullptr;
    if (palette) RealizePalette(dc_);
    int mine = GetDeviceCaps(dc_, capBitsPerPixel);
    int theirs = GetDeviceCaps(bitmap->Canvas().Handle(), capBitsPerPixel);
    // An 8-bit canvas halftones a 24-bit bitmap but not another 8-bit one, and a 32-bit canvas
    // never halftones. The mode is not restored afterwards.
    SetStretchBltMode(dc_, (mine <= 8 && mine < theirs) ? smHalftone : smColorOnColor);
    StretchBlt(dc_, rect.Left, rect.Top, rect.Width(), rect.Height(), bitmap->Canvas().Handle(), 0, 0,
               bitmap->GetWidth(), bitmap->GetHeight(), CopyMode);
    if (old) SelectPalette(dc_, old, true);
    Changed();
    return;
  }
  // No notification is raised here for other graphics; they come from the canvas methods the
  // graphic's Draw calls.
  graphic->Draw(*this, rect);
}

void TCanvas::Draw(int x, int y, TGraphic* graphic) {
  if (!graphic) return;
  StretchDraw(Rect(x, y, x + graphic->GetWidth(), y + graphic->GetHeight()), graphic);
}

TColor TCanvas::Pixel(int x, int y) const {
  COLORREF c = GetPixel(dc_, x, y);
  return c == kInvalidColor ? clNone : TColor(c);
}

void TCanvas::SetPixelColor(int x, int y, TColor color) {
  Changing();
  SetPixel(dc_, x, y, COLORREF(color) & 0xFFFFFF);
  Changed();
}

const uint32_t* TCanvas::Pixels() const { return pixels_; }

TRect TCanvas::TakeChangedRect() {
  TBitmapObject* surface = LookupGdiObjectAs<TDcObject>(dc_)->Surface();
  return surface && pixels_ ? surface->TakeWritten() : TRect{};
}

namespace {
class THeapPixelStore : public TPixelStore {
public:
  explicit THeapPixelStore(size_t count) : pixels_(count) {}
  uint32_t* Pixels() override { return pixels_.data(); }

private:
  std::vector<uint32_t> pixels_;
};
}  // namespace

std::unique_ptr<TPixelStore> MakeHeapPixelStore(int width, int height) {
  return std::make_unique<THeapPixelStore>(size_t(std::max(width, 0)) * size_t(std::max(height, 0)));
}

std::unique_ptr<TCanvas> MakeControlCanvas(std::unique_ptr<TPixelStore> store, int width, int height,
                                           TColor background, std::function<void()> onChange) {
  width = std::max(width, 0), height = std::max(height, 0);
  uint32_t* pixels = store ? store->Pixels() : nullptr;
  if (!pixels) width = 0, height = 0;
  std::fill_n(pixels, size_t(width) * size_t(height),
              uint32_t(BlueOf(background)) | (uint32_t(GreenOf(background)) << 8) |
                  (uint32_t(RedOf(background)) << 16));
  auto canvas = std::make_unique<TCanvas>(pixels, width, height, width * 4);
  canvas->store_ = std::move(store);
  canvas->OnChange = std::move(onChange);
  return canvas;
}

void DestroyControlCanvas(std::unique_ptr<TCanvas>& canvas) {
  if (canvas) canvas->Invalidate();
  canvas.reset();
}

const uint32_t* ControlCanvasPixels(TCanvas& canvas) { return canvas.Pixels(); }

}  // namespace pellux

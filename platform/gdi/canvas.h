#pragma once
// A drawing surface with the class library's canvas interface: a context
// handle, a brush, a copy mode, copies between canvases and the change
// notifications its owner repaints on. A canvas either belongs to a TBitmap
// or stands over a 32-bit pixel area (a window's picture area).
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/gdi/raster.h"

namespace pellux {

class TGraphic;
class TBitmap;

enum TBrushStyle { bsSolid, bsClear };
struct TBrush {
  TColor Color = clWhite;
  TBrushStyle Style = bsSolid;
};

inline constexpr uint32_t cmSrcCopy = ropSrcCopy;

// The pixels under a picture control's canvas: top row first, rows of
// width x 4 bytes. A UI backend may place them where its display reads them.
class TPixelStore {
public:
  virtual ~TPixelStore() = default;
  virtual uint32_t* Pixels() = 0;
};
// Pixels on the heap, zeroed.
std::unique_ptr<TPixelStore> MakeHeapPixelStore(int width, int height);

class TCanvas {
public:
  // Over pixels the caller owns (0x00RRGGBB words, top row first); the
  // buffer must outlive the canvas. An empty area gives a canvas on which
  // every drawing does nothing.
  TCanvas(uint32_t* pixels, int width, int height, int strideBytes);
  // Owning its own 32-bit pixels, filled with a colour.
  static std::unique_ptr<TCanvas> CreateWithPixels(int width, int height, TColor background);
  ~TCanvas();
  TCanvas(const TCanvas&) = delete;
  TCanvas& operator=(const TCanvas&) = delete;

  HDC Handle() const { return dc_; }
  TRect ClipRect() const;

  TBrush Brush;
  uint32_t CopyMode = cmSrcCopy;

  // Fills with the brush (nothing for bsClear).
  void FillRect(const TRect& rect);
  // StretchBlt of `source`'s area with CopyMode, in this canvas's stretch mode.
  void CopyRect(const TRect& dest, TCanvas& source, const TRect& sourceRect);
  // Null draws nothing; a TBitmap is drawn by the bitmap rules (its palette
  // selected as background and realised, smHalftone when this canvas has 8
  // bits or fewer and fewer than the bitmap, else smColorOnColor, CopyMode);
  // any other graphic draws itself.
  void StretchDraw(const TRect& rect, TGraphic* graphic);
  void Draw(int x, int y, TGraphic* graphic);

  TColor Pixel(int x, int y) const;
  void SetPixelColor(int x, int y, TColor color);

  // Raised around every drawing operation of the canvas.
  std::function<void()> OnChanging;
  std::function<void()> OnChange;
  void Changing();
  void Changed();

  // Liveness: a weak reference that expires when the canvas goes or its
  // owner calls Invalidate (the surface under it is going away).
  std::weak_ptr<const void> LivenessToken() const { return alive_; }
  bool Alive() const { return alive_ != nullptr; }
  void Invalidate() { alive_.reset(); }

  // The pixels of a canvas over a pixel area (null for bitmap canvases).
  const uint32_t* Pixels() const;
  // Of a canvas over a pixel area: the area drawn on since the last call.
  TRect TakeChangedRect();
  int PixelWidth() const { return surfaceWidth_; }
  int PixelHeight() const { return surfaceHeight_; }

private:
  friend class TBitmap;
  friend std::unique_ptr<TCanvas> MakeControlCanvas(std::unique_ptr<TPixelStore>, int, int, TColor,
                                                    std::function<void()>);
  explicit TCanvas(HDC memoryDc);  // a bitmap's canvas; the canvas owns the context

  std::unique_ptr<TPixelStore> store_;  // freed after the context over it
  HDC dc_ = nullptr;
  std::vector<uint32_t> ownedPixels_;
  uint32_t* pixels_ = nullptr;
  int surfaceWidth_ = 0;
  int surfaceHeight_ = 0;
  std::shared_ptr<const int> alive_ = std::make_shared<const int>(0);
};

// The picture control's canvas (the window's picture area), 32 bits, over
// `store` (width x height pixels), cleared to `background`.
std::unique_ptr<TCanvas> MakeControlCanvas(std::unique_ptr<TPixelStore> store, int width, int height,
                                           TColor background, std::function<void()> onChange);
// Invalidates and frees it.
void DestroyControlCanvas(std::unique_ptr<TCanvas>& canvas);
const uint32_t* ControlCanvasPixels(TCanvas& canvas);

}  // namespace pellux

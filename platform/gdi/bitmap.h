#pragma once
// The class library's bitmap: an image of 1, 8, 24 or 32 bits with a colour
// table, a palette and a canvas to draw on. It loads the in-memory bitmap
// image, converts between pixel formats and notifies its owner of changes.
#include <functional>
#include <memory>
#include <vector>

#include "platform/gdi/canvas.h"
#include "platform/gdi/graphic.h"

namespace pellux {

// Numbered as the class library numbers them.
enum TPixelFormat : uint8_t { pfDevice = 0, pf1bit = 1, pf4bit = 2, pf8bit = 3, pf15bit = 4,
                              pf16bit = 5, pf24bit = 6, pf32bit = 7, pfCustom = 8 };

class TBitmap : public TGraphic {
public:
  TBitmap();
  ~TBitmap() override;

  int GetWidth() const override;
  int GetHeight() const override;
  // Keeps the pixels that stay inside; new pixels are white.
  void SetWidth(int width) override;
  void SetHeight(int height) override;
  void SetSize(int width, int height);
  // A new image of this size whose pixels start zero rather than white, for
  // a caller about to write every one of them (a fill would only cost time).
  void SetSizeToOverwrite(int width, int height);
  bool GetEmpty() const override;
  // Replaces the whole image by the bitmap image at the stream's position.
  void LoadFromStream(TStream& stream) override;
  // The same for a bitmap image (the "BM" file layout) in memory.
  void LoadFromMemory(const uint8_t* data, size_t size);
  // What LoadFromMemory makes of an 8-bit image with this colour table, its
  // rows written in place by `fillRow` (each starts zero) rather than staged
  // in an image first.
  void LoadIndexedRows(int width, int height, const std::vector<RGBQUAD>& table,
                       const std::function<void(int row, uint8_t* pixels)>& fillRow);
  void SaveToStream(TStream& stream) override;
  void Draw(TCanvas& canvas, const TRect& rect) override;
  // The bitmap's own palette (owned by the bitmap; null without one).
  HPALETTE GetPalette() override;
  // Takes a copy of `palette`'s entries; for 1 and 8 bits they become the
  // colour table (the pixel indices stay). The caller keeps `palette`.
  void SetPalette(HPALETTE palette) override;

  TPixelFormat PixelFormat() const;
  // Converts the pixels: colours are kept, or matched to the nearest entry of
  // the colour table for 1 and 8 bits (the bitmap's palette, else a 6x6x6
  // cube with greys for 8 bits, black and white for 1 bit). pfDevice is 32.
  void SetPixelFormat(TPixelFormat format);

  void Assign(const TBitmap& source);
  TCanvas& Canvas() { return *canvas_; }
  HBITMAP Handle() const { return bitmap_; }
  // Raises EInvalidGraphicOperation "Scan line index out of range".
  uint8_t* ScanLine(int row);

private:
  TBitmapObject* image() const;
  void replace(int width, int height, int bpp, const std::vector<RGBQUAD>& table);
  void paletteFromTable();
  void dropPalette();
  void canvasChanged();

  HBITMAP bitmap_ = nullptr;
  HPALETTE palette_ = nullptr;
  std::unique_ptr<TCanvas> canvas_;
};

}  // namespace pellux

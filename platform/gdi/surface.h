#pragma once
// The pixel stores behind bitmap handles and the device contexts that draw
// on them. Pixels are kept top row first with rows padded to 4 bytes, so a
// bitmap's rows can be handed out as scan lines. Formats:
//   1 bit  : most significant bit first; a monochrome bitmap (0 black, 1 white)
//   8 bits : index into a 256-entry colour table
//   24 bits: blue, green, red
//   32 bits: blue, green, red, 0 (a little-endian 0x00RRGGBB word)
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/gdi/objects.h"
#include "platform/gdi/palette.h"
#include "platform/gdi/types.h"

namespace pellux {

using COLORREF = uint32_t;  // red bits 0-7, green 8-15, blue 16-23

struct RGBQUAD {
  uint8_t rgbBlue;
  uint8_t rgbGreen;
  uint8_t rgbRed;
  uint8_t rgbReserved;
};

class TBitmapObject : public TGdiObject {
public:
  // Owned pixels, zero-filled. Throws nothing; Valid() is false when the
  // size cannot be represented.
  TBitmapObject(int width, int height, int bitsPerPixel);
  // Pixels owned by somebody else (the window's picture area): 32 bits only.
  TBitmapObject(uint32_t* pixels, int width, int height, int strideBytes);

  GdiObjectType Type() const override { return otBitmap; }
  bool Deletable() const override { return selectedInto.load() == nullptr && !stock; }

  int Width() const { return width_; }
  int Height() const { return height_; }
  int BitsPerPixel() const { return bpp_; }
  int Stride() const { return stride_; }
  uint8_t* Row(int y) { return base_ + static_cast<size_t>(y) * stride_; }
  const uint8_t* Row(int y) const { return base_ + static_cast<size_t>(y) * stride_; }
  bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }

  // Colour of a pixel as COLORREF (1-bit pixels read through colorTable).
  COLORREF ColorAt(int x, int y) const;
  // 1-bit pixels only.
  bool BitAt(int x, int y) const { return (Row(y)[x >> 3] >> (7 - (x & 7))) & 1; }
  void SetBit(int x, int y, bool on);
  // Stores a colour: nearest colour-table entry for 1 and 8 bits.
  void StoreColor(int x, int y, COLORREF color);
  uint8_t NearestIndex(COLORREF color) const;

  // The area written by copies and pixel stores since the last TakeWritten
  // (a shown surface puts only that on the screen). Same thread as the writes.
  void NoteWritten(int left, int top, int right, int bottom);
  TRect TakeWritten();

  // A separate owned copy of the pixels and colour table.
  std::unique_ptr<TBitmapObject> Clone() const;
  // Resizes and reformats in place (same handle), content zeroed.
  void Reset(int width, int height, int bitsPerPixel);

  static int StrideFor(int width, int bitsPerPixel) {
    return static_cast<int>(((static_cast<int64_t>(width) * bitsPerPixel + 31) / 32) * 4);
  }

  // 2 entries (black, white) for 1 bit, 256 for 8 bits, empty otherwise.
  std::vector<RGBQUAD> colorTable;
  // Made by CreateDIBSection: its colour table can be read back.
  bool dibSection = false;
  // The device context this bitmap is selected into, or null.
  std::atomic<HDC> selectedInto{nullptr};
  bool stock = false;

private:
  void allocate();
  int width_ = 0;
  int height_ = 0;
  int bpp_ = 0;
  int stride_ = 0;
  struct FreeDeleter {
    void operator()(uint8_t* p) const noexcept { std::free(p); }
  };
  // Zero-filled by the system, which maps the pages of a large block only
  // when they are written: a bitmap mostly of zeros costs little.
  std::unique_ptr<uint8_t, FreeDeleter> owned_;
  uint8_t* base_ = nullptr;
  TRect written_;
};

// Stretch modes.
inline constexpr int smBlackOnWhite = 1;
inline constexpr int smWhiteOnBlack = 2;
inline constexpr int smColorOnColor = 3;
inline constexpr int smHalftone = 4;

class TDcObject : public TGdiObject {
public:
  // A memory context (otMemoryDc) or a window's context (otDc).
  explicit TDcObject(GdiObjectType kind) : kind_(kind) {}
  GdiObjectType Type() const override { return kind_; }
  // Only DeleteDC/ReleaseDC end a context, as DeleteObject does not.
  bool Deletable() const override { return false; }

  TBitmapObject* Surface() const { return LookupGdiObjectAs<TBitmapObject>(bitmap); }
  // Depth the context draws at: its bitmap's, or the screen's.
  int BitsPerPixel() const;

  HBITMAP bitmap = nullptr;
  HPALETTE palette = nullptr;
  COLORREF textColor = 0x000000;
  COLORREF bkColor = 0xFFFFFF;
  COLORREF brushColor = 0xFFFFFF;
  int stretchMode = smBlackOnWhite;
  // A window's context cannot exchange its surface.
  bool fixedSurface = false;

private:
  GdiObjectType kind_;
};

// The depth of the screen: true colour.
inline constexpr int ScreenBitsPerPixel = 32;

}  // namespace pellux

#pragma once
// The drawing calls the modules make, done in software on a true-colour
// screen. Every copy clips against the source and the destination bitmap;
// rectangles reaching outside either are normal and only their inside is
// touched. Palettes select and realise without changing a pixel.
#include <cstdint>

#include "platform/gdi/surface.h"

namespace pellux {

// Ternary raster operations: bits 16-23 hold the truth table indexed by
// (pattern << 2) | (source << 1) | destination.
inline constexpr uint32_t ropSrcCopy = 0x00CC0020;
inline constexpr uint32_t ropSrcPaint = 0x00EE0086;
inline constexpr uint32_t ropSrcAnd = 0x008800C6;
inline constexpr uint32_t ropSrcInvert = 0x00660046;
inline constexpr uint32_t ropSrcErase = 0x00440328;
inline constexpr uint32_t ropNotSrcCopy = 0x00330008;
inline constexpr uint32_t ropNotSrcErase = 0x001100A6;
inline constexpr uint32_t ropMergePaint = 0x00BB0226;
inline constexpr uint32_t ropPatCopy = 0x00F00021;
inline constexpr uint32_t ropPatInvert = 0x005A0049;
inline constexpr uint32_t ropDstInvert = 0x00550009;
inline constexpr uint32_t ropBlackness = 0x00000042;
inline constexpr uint32_t ropWhiteness = 0x00FF0062;
inline constexpr uint32_t ropDstCopy = 0x00AA0029;  // keeps the destination
// MaskBlt's four-operand code: `fore` where the mask bit is 1, `back` where it is 0.
constexpr uint32_t MakeRop4(uint32_t fore, uint32_t back) { return ((back << 8) & 0xFF000000u) | fore; }

// Contexts. A null reference means the screen.
HDC CreateCompatibleDC(HDC reference);
bool DeleteDC(HDC dc);
// The screen's context (no surface to draw on; it reports the screen depth).
HDC GetDC(void* window);
int ReleaseDC(void* window, HDC dc);
// A window's context over a 32-bit pixel buffer owned by the caller; the
// buffer must outlive the context. Deleted with DeleteDC.
HDC CreateSurfaceDC(uint32_t* pixels, int width, int height, int strideBytes);

inline constexpr int capBitsPerPixel = 12;
inline constexpr int capPlanes = 14;
int GetDeviceCaps(HDC dc, int index);

// Bitmaps. Failing creation returns null with errno set (EINVAL for a bad
// size or format, ENOMEM when the pixels cannot be had), for CheckSystemCall.
// Compatible with a context: the format of the bitmap selected into it (a
// fresh memory context holds a 1 x 1 monochrome one), or the screen's.
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
// bits: rows top first, each padded to 16 bits; may be null (all zero).
// Supported: 1 plane of 1, 24 or 32 bits.
HBITMAP CreateBitmap(int width, int height, unsigned planes, unsigned bitsPerPixel, const void* bits);
// A bitmap of 1, 8, 24 or 32 bits with a colour table (up to 2 or 256
// entries, the rest black) whose rows the caller writes through *bits (top
// row first, rows padded to 4 bytes).
HBITMAP CreateDIBSection(int width, int height, int bitsPerPixel, const RGBQUAD* table, int tableCount,
                         uint8_t** bits);

struct BITMAP {
  int bmWidth;
  int bmHeight;
  int bmWidthBytes;
  int bmPlanes;
  int bmBitsPixel;
};
bool GetBitmapInfo(HBITMAP bitmap, BITMAP* out);

// Selects a bitmap (returns the one displaced, null on failure: a bitmap
// that is selected elsewhere, a dead handle, a window context).
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
HPALETTE SelectPalette(HDC dc, HPALETTE palette, bool forceBackground);
// Nothing to map on a true-colour screen: returns 0, changes no pixel.
unsigned RealizePalette(HDC dc);
HPALETTE GetStockPalette();     // the 20-colour default palette
HPALETTE SystemPalette16();     // the class library's 16-colour palette

COLORREF SetTextColor(HDC dc, COLORREF color);
COLORREF SetBkColor(HDC dc, COLORREF color);
COLORREF GetTextColor(HDC dc);
COLORREF GetBkColor(HDC dc);
COLORREF SetDCBrushColor(HDC dc, COLORREF color);
int SetStretchBltMode(HDC dc, int mode);
int GetStretchBltMode(HDC dc);
HBITMAP GetCurrentBitmap(HDC dc);
// Up to `count` colour-table entries from `start` of the DIB section selected
// into the context; the number copied (0 for any other bitmap).
unsigned GetDIBColorTable(HDC dc, unsigned start, unsigned count, RGBQUAD* colors);
HPALETTE GetCurrentPalette(HDC dc);

inline constexpr COLORREF kInvalidColor = 0xFFFFFFFF;
COLORREF GetPixel(HDC dc, int x, int y);
COLORREF SetPixel(HDC dc, int x, int y, COLORREF color);

// Colour conversions of every copy:
//   monochrome source, colour destination: 0 -> the destination's text
//   colour, 1 -> its background colour;
//   colour source, monochrome destination: the source's background colour
//   -> 1, every other colour -> 0.
bool PatBlt(HDC dc, int x, int y, int width, int height, uint32_t rop);
bool BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int srcX, int srcY, uint32_t rop);
// Nearest pixel for smColorOnColor, the average of the covered source pixels
// for smHalftone, their AND (smBlackOnWhite) or OR (smWhiteOnBlack) when shrinking.
// Sizes must be positive (no mirroring).
bool StretchBlt(HDC dst, int x, int y, int width, int height, HDC src, int srcX, int srcY, int srcWidth,
                int srcHeight, uint32_t rop);
// The mask must be a monochrome bitmap; a null mask applies the foreground
// operation everywhere.
bool MaskBlt(HDC dst, int x, int y, int width, int height, HDC src, int srcX, int srcY, HBITMAP mask,
             int maskX, int maskY, uint32_t rop4);

// Pending drawing is always done at once here.
inline bool GdiFlush() { return true; }

// a * b / c in 64 bits, rounded to nearest (halves away from zero);
// -1 for a zero divisor or a result outside 32 bits.
int MulDiv(int a, int b, int c);

}  // namespace pellux

/*
 * Packs colours into one integer, takes them apart again, and gives points and rectangles that
 * compare by value. Right and Bottom lie just outside a rectangle, so its width is plainly Right -
 * Left.
 */
#pragma once
// Geometry and colour values shared by every drawing call.
#include <cstdint>

namespace pellux {

// Red in bits 0..7, green 8..15, blue 16..23.
using TColor = int32_t;
inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clBlue = 0xFF0000;
// This and clDefault have bits set above the 24 colour bits, so MakeColor never yields them. Test
// for them before splitting a colour: RedOf(clDefault) is 0, like black.
inline constexpr TColor clNone = 0x1FFFFFFF;
inline constexpr TColor clDefault = 0x20000000;

inline constexpr uint8_t RedOf(TColor c) { return static_cast<uint8_t>(c & 0xFF); }
inline constexpr uint8_t GreenOf(TColor c) { return static_cast<uint8_t>((c >> 8) & 0xFF); }
inline constexpr uint8_t BlueOf(TColor c) { return static_cast<uint8_t>((c >> 16) & 0xFF); }
// MakeColor(255, 128, 0) is 0x0080FF.
inline constexpr TColor MakeColor(uint8_t r, uint8_t g, uint8_t b) { return r | (g << 8) | (b << 16); }

struct TPoint {
  int X = 0;
  int Y = 0;
  friend bool operator==(const TPoint&, const TPoint&) = default;
};

struct TRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
  // Reversed edges count as empty too, though Width or Height is then negative.
  bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
  friend bool operator==(const TRect&, const TRect&) = default;
};

inline TRect Rect(int left, int top, int right, int bottom) { return TRect{left, top, right, bottom}; }

}  // namespace pellux

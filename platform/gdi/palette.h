#pragma once
// Logical palettes. On a true-colour screen they change no pixel, but they
// still carry the entries that colour tables and bitmaps are made from.
#include <cstdint>
#include <vector>

#include "platform/gdi/objects.h"

namespace pellux {

struct PALETTEENTRY {
  uint8_t peRed;
  uint8_t peGreen;
  uint8_t peBlue;
  uint8_t peFlags;
};

inline constexpr uint8_t pcReserved = 0x01;
inline constexpr uint8_t pcExplicit = 0x02;
inline constexpr uint8_t pcNoCollapse = 0x04;

class TPaletteObject : public TGdiObject {
public:
  explicit TPaletteObject(std::vector<PALETTEENTRY> entries) : entries(std::move(entries)) {}
  GdiObjectType Type() const override { return otPalette; }
  std::vector<PALETTEENTRY> entries;
};

// A palette of version 0x300 with `count` entries (1..256); null on a bad count.
HPALETTE CreatePalette(const PALETTEENTRY* entries, int count);
// Copies up to `count` entries from `start`; returns how many were copied.
// With a null `out` returns the palette's entry count.
unsigned GetPaletteEntries(HPALETTE palette, unsigned start, unsigned count, PALETTEENTRY* out);
unsigned SetPaletteEntries(HPALETTE palette, unsigned start, unsigned count, const PALETTEENTRY* in);

}  // namespace pellux

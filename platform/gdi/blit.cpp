// The copies: one routine serves BitBlt, StretchBlt, MaskBlt and PatBlt, so
// clipping, colour conversion and raster operations follow the same rules
// whichever call draws. Values are worked on in the destination's terms: a
// colour for a colour destination, 0 or 0xFFFFFF for a monochrome one.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/gdi/blit_rows.h"
#include "platform/gdi/raster.h"

namespace pellux {

namespace {
// Each public call is reduced to one shared routine, which resolves the handles, splits the raster
// code into a foreground and a background operation, and maps both axes from destination to source
// pixels. It then tries the quickest method first: a direct row copy, then the row routines of
// CopyRows, and last a loop that samples, combines and stores pixel by pixel. A method that
// declines has written nothing, so the next one can start afresh. Pixel reads and writes by
// coordinate use the surface directly.
constexpr uint32_t White = 0xFFFFFF;

// The raster code is a truth table: bit number 4p + 2s + d holds the result for those three input
// bits. The cases are shortcuts for common codes, and the loop ORs together the terms of the set
// bits. For 0x5A bits 1, 3, 4 and 6 are set, exactly those where p and d differ, which gives p ^
// d.
uint32_t applyRop3(uint8_t rop, uint32_t p, uint32_t s, uint32_t d) {
  switch (rop) {
    case 0xCC: return s;
    case 0xAA: return d;
    case 0x88: return s & d;
    case 0xEE: return s | d;
    case 0x66: return s ^ d;
    case 0x33: return ~s & White;
    case 0xF0: return p;
    case 0x00: return 0;
    case 0xFF: return White;
    default: break;
  }
  uint32_t r = 0;
  for (int i = 0; i < 8; ++i)
    if ((rop >> i) & 1) r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
  return r & White;
}

// The source matters if two table bits that differ only in s, two places apart, are unequal. For
// 0xF0 the shifted code is 0x3C, the XOR gives 0xCC, and masking with 0x33 leaves 0, so no source
// is needed; for 0xCC it leaves 0x33.
bool usesSource(uint8_t rop) { return (((rop >> 2) ^ rop) & 0x33) != 0; }

using Span = BlitSpan;

// Maps one axis and returns a span for each destination pixel left after clipping. The range
// from..to counts from the unclipped start: with start -3, length 10 and limit 5 it is 3..8, so
// the source positions stay in step with what was cut off.
std::vector<Span> mapAxis(int dstStart, int dstLength, int dstLimit, int srcStart, int srcLength,
                          int srcLimit, int& from, int& to) {
  from = std::max(0, -dstStart);
  to = std::min(dstLength, dstLimit - dstStart);
  std::vector<Span> spans;
  if (to <= from) return spans;
  spans.resize(static_cast<size_t>(to - from));
  for (int i = from; i < to; ++i) {
    // Takes the source pixel under the centre of the destination pixel. Stretching 2 pixels to 4
    // picks 0, 0, 1, 1.
    int64_t pick = srcStart + (int64_t(2 * i + 1) * srcLength) / (2 * int64_t(dstLength));
    int64_t first = pick, last = pick + 1;
    // When shrinking, each destination pixel covers a run of source pixels, and the runs meet
    // without gaps. From 6 to 2 they are 0..3 and 3..6, with picks 1 and 4.
    if (srcLength > dstLength) {
      first = srcStart + (int64_t(i) * srcLength) / dstLength;
      last = srcStart + (int64_t(i + 1) * srcLength) / dstLength;
    }
    // A run partly outside the source is cut to the part inside, and the pick is moved into it. A
    // run wholly outside becomes -1, which callers must test before reading the source.
    first = std::max<int64_t>(first, 0);
    last = std::min<int64_t>(last, srcLimit);
    Span& span = spans[static_cast<size_t>(i - from)];
    if (first >= last)
      span = {-1, -1, -1};
    else
      span = {int(first), int(last), int(std::clamp<int64_t>(pick, first, last - 1))};
  }
  return spans;
}

struct TCopy {
  TDcObject* dst;
  TBitmapObject* target;
  TDcObject* src = nullptr;
  TBitmapObject* source = nullptr;
  bool dstMono = false;
  bool srcMono = false;

  uint32_t sourceValue(int x, int y) const {
    // Monochrome to colour takes the destination's colours, with a set bit as background and a
    // clear one as text. Colour to monochrome instead compares with the source context's
    // background colour, and only an exact match becomes white.
    if (srcMono) {
      bool bit = source->BitAt(x, y);
      if (dstMono) return bit ? White : 0;
      return bit ? dst->bkColor : dst->textColor;
    }
    COLORREF c = source->ColorAt(x, y);
    if (dstMono) return c == src->bkColor ? White : 0;
    return c;
  }
  uint32_t destValue(int x, int y) const {
    if (dstMono) return target->BitAt(x, y) ? White : 0;
    return target->ColorAt(x, y);
  }
  void store(int x, int y, uint32_t value) const {
    if (dstMono)
      target->SetBit(x, y, value != 0);
    else
      target->StoreColor(x, y, value);
  }
  // A monochrome target has no brush shades, so the brush turns white when its channels average at
  // least 128: a sum of 384 is white, 383 is black.
  uint32_t pattern() const {
    if (!dstMono) return dst->brushColor;
    COLORREF c = dst->brushColor;
    return (RedOf(c) + GreenOf(c) + BlueOf(c)) >= 3 * 128 ? White : 0;
  }
  // Combines the covered source pixels as the stretch mode says.
  uint32_t sample(const Span& sx, const Span& sy, int mode) const {
    // One covered pixel gives the same answer in every mode, so the pick is enough.
    if (mode == smColorOnColor || (sx.last - sx.first == 1 && sy.last - sy.first == 1))
      return sourceValue(sx.pick, sy.pick);
    if (mode == smHalftone) {
      uint64_t r = 0, g = 0, b = 0, n = 0;
      for (int y = sy.first; y < sy.last; ++y)
        for (int x = sx.first; x < sx.last; ++x) {
          uint32_t v = sourceValue(x, y);
          r += RedOf(v), g += GreenOf(v), b += BlueOf(v), ++n;
        }
      // Adding n / 2 rounds to nearest: 10 and 11 average to (21 + 1) / 2 = 11. The spans must not
      // be empty here, or n would be zero.
      return MakeColor(uint8_t((r + n / 2) / n), uint8_t((g + n / 2) / n), uint8_t((b + n / 2) / n));
    }
    // AND lets dark source pixels survive the shrink, OR lets light ones survive. The starting
    // value is the one that leaves the first pixel unchanged.
    bool andMode = mode == smBlackOnWhite;
    uint32_t v = andMode ? White : 0;
    for (int y = sy.first; y < sy.last; ++y)
      for (int x = sx.first; x < sx.last; ++x) v = andMode ? (v & sourceValue(x, y)) : (v | sourceValue(x, y));
    return v;
  }
};

bool sameTable(const TBitmapObject& a, const TBitmapObject& b) {
  return a.colorTable.size() == b.colorTable.size() &&
         std::memcmp(a.colorTable.data(), b.colorTable.data(), a.colorTable.size() * sizeof(RGBQUAD)) == 0;
}

// Unstretched plain copies between colour bitmaps, row at a time.
bool fastCopy(const TCopy& c, int x, int y, int w, int h, int sx, int sy) {
  int sbpp = c.source->BitsPerPixel(), dbpp = c.target->BitsPerPixel();
  if (sbpp == dbpp && (sbpp != 8 || sameTable(*c.source, *c.target)) && sbpp != 1) {
    for (int j = 0; j < h; ++j)
      std::memmove(c.target->Row(y + j) + size_t(x) * sbpp / 8, c.source->Row(sy + j) + size_t(sx) * sbpp / 8,
                   size_t(w) * sbpp / 8);
    return true;
  }
  if (sbpp == 8 && dbpp == 32) {
    uint32_t lookup[256];
    for (int i = 0; i < 256; ++i) {
      const RGBQUAD& q = c.source->colorTable[size_t(i)];
      lookup[i] = uint32_t(q.rgbBlue) | (uint32_t(q.rgbGreen) << 8) | (uint32_t(q.rgbRed) << 16);
    }
    for (int j = 0; j < h; ++j) {
      const uint8_t* in = c.source->Row(sy + j) + sx;
      uint32_t* out = reinterpret_cast<uint32_t*>(c.target->Row(y + j)) + x;
      for (int i = 0; i < w; ++i) out[i] = lookup[in[i]];
    }
    return true;
  }
  return false;
}

bool copyPixels(HDC dstDc, int x, int y, int w, int h, HDC srcDc, int sx, int sy, int sw, int sh, bool stretch,
                HBITMAP maskHandle, int mx, int my, uint32_t rop4, bool masked) {
  TCopy c{LookupGdiObjectAs<TDcObject>(dstDc), nullptr};
  if (!c.dst || !(c.target = c.dst->Surface())) return false;
  if (w < 0 || h < 0 || sw < 0 || sh < 0) return false;
  if (w == 0 || h == 0) return true;
  uint8_t fore = uint8_t(rop4 >> 16), back = masked ? uint8_t(rop4 >> 24) : fore;
  TBitmapObject* mask = nullptr;
  if (masked && maskHandle) {
    mask = LookupGdiObjectAs<TBitmapObject>(maskHandle);
    if (!mask || mask->BitsPerPixel() != 1) return false;
  }
  if (!mask) back = fore;
  bool needSource = usesSource(fore) || usesSource(back);
  c.dstMono = c.target->BitsPerPixel() == 1;
  int srcWidth = 1, srcHeight = 1;
  if (needSource) {
    c.src = LookupGdiObjectAs<TDcObject>(srcDc);
    if (!c.src || !(c.source = c.src->Surface())) return false;
    if (stretch && (sw == 0 || sh == 0)) return true;
    c.srcMono = c.source->BitsPerPixel() == 1;
    srcWidth = c.source->Width(), srcHeight = c.source->Height();
  }
  if (!stretch || !needSource) sw = w, sh = h;
  if (!needSource) sx = 0, sy = 0, srcWidth = w, srcHeight = h;  // no source: every pixel counts
  int x0, x1, y0, y1;
  std::vector<Span> xs = mapAxis(x, w, c.target->Width(), sx, sw, srcWidth, x0, x1);
  std::vector<Span> ys = mapAxis(y, h, c.target->Height(), sy, sh, srcHeight, y0, y1);
  if (xs.empty() || ys.empty()) return true;
  // Every road below writes inside this rectangle, clipped to the target.
  c.target->NoteWritten(x + x0, y + y0, x + x1, y + y1);

  if (!mask && fore == 0xCC && sw == w && sh == h && !c.srcMono && !c.dstMono) {
    // The unstretched source area inside both bitmaps is one rectangle.
    int i0 = x0, i1 = x1, j0 = y0, j1 = y1;
    while (i0 < i1 && xs[size_t(i0 - x0)].first < 0) ++i0;
    while (i1 > i0 && xs[size_t(i1 - 1 - x0)].first < 0) --i1;
    while (j0 < j1 && ys[size_t(j0 - y0)].first < 0) ++j0;
    while (j1 > j0 && ys[size_t(j1 - 1 - y0)].first < 0) --j1;
    if (i0 >= i1 || j0 >= j1) return true;
    if (fastCopy(c, x + i0, y + j0, i1 - i0, j1 - j0, sx + i0, sy + j0)) return true;
  }

  int mode = stretch ? c.dst->stretchMode : smColorOnColor;
  if (needSource && !c.dstMono) {
    bool nearest = mode == smColorOnColor;
    if (!nearest) {
      auto single = [](const std::vector<Span>& spans) {
        for (const Span& s : spans)
          if (s.first >= 0 && s.last - s.first != 1) return false;
        return true;
      };
      nearest = single(xs) && single(ys);
    }
    RowCopyRequest request{c.target, c.source, c.dst, mask, x, y, mx, my, fore, back, nearest, &xs, &ys,
                           x0, x1, y0, y1};
    if (CopyRows(request)) return true;
  }
  uint32_t pat = c.pattern();
  for (int j = y0; j < y1; ++j) {
    const Span& sy0 = ys[size_t(j - y0)];
    if (needSource && sy0.first < 0) continue;
    for (int i = x0; i < x1; ++i) {
      const Span& sx0 = xs[size_t(i - x0)];
      if (needSource && sx0.first < 0) continue;
      uint8_t rop = fore;
      if (mask) {
        int px = mx + i, py = my + j;
        if (!mask->Contains(px, py)) continue;
        rop = mask->BitAt(px, py) ? fore : back;
      }
      uint32_t s = usesSource(rop) ? c.sample(sx0, sy0, mode) : 0;
      uint32_t d = c.destValue(x + i, y + j);
      c.store(x + i, y + j, applyRop3(rop, pat, s, d));
    }
  }
  return true;
}
}  // namespace

// Operations that need a source are refused, as there is no source context to read.
bool PatBlt(HDC dc, int x, int y, int width, int height, uint32_t rop) {
  if (usesSource(uint8_t(rop >> 16))) return false;
  return copyPixels(dc, x, y, width, height, nullptr, 0, 0, width, height, false, nullptr, 0, 0, rop, false);
}

bool BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int srcX, int srcY, uint32_t rop) {
  return copyPixels(dst, x, y, width, height, src, srcX, srcY, width, height, false, nullptr, 0, 0, rop, false);
}

bool StretchBlt(HDC dst, int x, int y, int width, int height, HDC src, int srcX, int srcY, int srcWidth,
                int srcHeight, uint32_t rop) {
  return copyPixels(dst, x, y, width, height, src, srcX, srcY, srcWidth, srcHeight, true, nullptr, 0, 0, rop,
                    false);
}

// With a null mask the foreground operation applies everywhere. A mask that is not a 1-bit bitmap
// makes the call fail.
bool MaskBlt(HDC dst, int x, int y, int width, int height, HDC src, int srcX, int srcY, HBITMAP mask,
             int maskX, int maskY, uint32_t rop4) {
  return copyPixels(dst, x, y, width, height, src, srcX, srcY, width, height, false, mask, maskX, maskY, rop4,
                    true);
}

COLORREF GetPixel(HDC dc, int x, int y) {
  auto* context = LookupGdiObjectAs<TDcObject>(dc);
  TBitmapObject* surface = context ? context->Surface() : nullptr;
  if (!surface || !surface->Contains(x, y)) return kInvalidColor;
  return surface->ColorAt(x, y);
}

COLORREF SetPixel(HDC dc, int x, int y, COLORREF color) {
  auto* context = LookupGdiObjectAs<TDcObject>(dc);
  TBitmapObject* surface = context ? context->Surface() : nullptr;
  if (!surface || !surface->Contains(x, y)) return kInvalidColor;
  surface->StoreColor(x, y, color & 0xFFFFFF);
  surface->NoteWritten(x, y, x + 1, y + 1);
  return surface->ColorAt(x, y);
}

}  // namespace pellux

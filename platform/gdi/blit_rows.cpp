// The row roads: the source row is turned into destination words once per
// pixel picked, and the raster operation is one of the four that need no
// pattern, so each destination pixel is a load, an operation and a store.
#include "platform/gdi/blit_rows.h"

#include <algorithm>
#include <atomic>

namespace pellux {

namespace {
std::atomic<bool> rowCopiesEnabled{true};

constexpr uint8_t kDstCopy = 0xAA, kSrcCopy = 0xCC, kSrcAnd = 0x88, kSrcPaint = 0xEE;
constexpr uint32_t kColourBits = 0xFFFFFF;

bool rowOperation(uint8_t rop) { return rop == kDstCopy || rop == kSrcCopy || rop == kSrcAnd || rop == kSrcPaint; }

// The 32-bit pixel word of a colour: blue, green, red, 0.
uint32_t wordOf(COLORREF c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }
uint32_t wordOf(const RGBQUAD& q) {
  return uint32_t(q.rgbBlue) | (uint32_t(q.rgbGreen) << 8) | (uint32_t(q.rgbRed) << 16);
}

inline uint32_t apply(uint8_t rop, uint32_t s, uint32_t d) {
  switch (rop) {
    case kSrcCopy: return s;
    case kSrcAnd: return s & d;
    case kSrcPaint: return s | d;
    default: return d;
  }
}

// Source pixel x of a row as a destination word.
struct TSourceReader {
  int bpp;
  uint32_t lookup[256];
  uint32_t word(const uint8_t* row, int x) const {
    switch (bpp) {
      case 1: return lookup[(row[x >> 3] >> (7 - (x & 7))) & 1];
      case 8: return lookup[row[x]];
      case 24: {
        const uint8_t* p = row + size_t(x) * 3;
        return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
      }
      default: {
        uint32_t v;
        __builtin_memcpy(&v, row + size_t(x) * 4, 4);
        return v & kColourBits;
      }
    }
  }
};

template <int Bpp>
uint32_t readWord(const TSourceReader& reader, const uint8_t* row, int x) {
  if constexpr (Bpp == 8) {
    return reader.lookup[row[x]];
  } else if constexpr (Bpp == 32) {
    uint32_t v;
    __builtin_memcpy(&v, row + size_t(x) * 4, 4);
    return v & kColourBits;
  } else {
    return reader.word(row, x);
  }
}

// The masked copy pictures draw with: source where the mask keeps nothing,
// destination kept where it does, one source pixel a destination pixel
// (out[i] takes source pixel base + i). Eight mask bits at a time.
template <int Bpp>
void copyMaskedRun(const TSourceReader& reader, const uint8_t* in, int base, uint32_t* out, const uint8_t* maskRow,
                   int maskStart, int from, int to, bool keepWhereSet) {
  auto keeps = [&](int i) {
    const int px = maskStart + i;
    return (((maskRow[px >> 3] >> (7 - (px & 7))) & 1) != 0) == keepWhereSet;
  };
  int i = from;
  for (; i < to && ((maskStart + i) & 7) != 0; ++i)
    if (!keeps(i)) out[i] = readWord<Bpp>(reader, in, base + i);
  for (; i + 8 <= to; i += 8) {
    uint8_t kept = maskRow[(maskStart + i) >> 3];
    if (!keepWhereSet) kept = uint8_t(~kept);
    if (kept == 0xFF) continue;
    if (kept == 0) {
      for (int k = 0; k < 8; ++k) out[i + k] = readWord<Bpp>(reader, in, base + i + k);
      continue;
    }
    // Mixed: a select rather than a branch per pixel (scattered masks are
    // common); a kept pixel gets its own value back.
    for (int k = 0; k < 8; ++k) {
      const uint32_t word = readWord<Bpp>(reader, in, base + i + k);
      out[i + k] = ((kept >> (7 - k)) & 1) ? out[i + k] : word;
    }
  }
  for (; i < to; ++i)
    if (!keeps(i)) out[i] = readWord<Bpp>(reader, in, base + i);
}

template <int Bpp>
void copyRowsOf(const RowCopyRequest& r, const TSourceReader& reader, const std::vector<int>& picks) {
  // Unstretched: the picks run one by one, so a masked copy takes whole
  // mask bytes. keepWhereSet: 1 when a set bit keeps the destination, 0
  // when a clear one does, -1 for other operation pairs.
  int validFrom = 0, validTo = int(picks.size());
  while (validFrom < validTo && picks[size_t(validFrom)] < 0) ++validFrom;
  while (validTo > validFrom && picks[size_t(validTo - 1)] < 0) --validTo;
  bool contiguous = true;
  for (int i = validFrom; i < validTo && contiguous; ++i)
    contiguous = picks[size_t(i)] == picks[size_t(validFrom)] + (i - validFrom);
  int keepWhereSet = -1;
  if (r.mask && r.fore == kDstCopy && r.back == kSrcCopy) keepWhereSet = 1;
  if (r.mask && r.fore == kSrcCopy && r.back == kDstCopy) keepWhereSet = 0;
  const std::vector<BlitSpan>& ys = *r.ys;
  const int count = r.x1 - r.x0;
  for (int j = r.y0; j < r.y1; ++j) {
    const BlitSpan& sy = ys[size_t(j - r.y0)];
    if (sy.first < 0) continue;
    const uint8_t* in = r.source->Row(sy.pick);
    uint32_t* out = reinterpret_cast<uint32_t*>(r.target->Row(r.y + j)) + r.x + r.x0;
    if (!r.mask) {
      switch (r.fore) {
        case kSrcCopy:
          for (int i = 0; i < count; ++i)
            if (picks[size_t(i)] >= 0) out[i] = readWord<Bpp>(reader, in, picks[size_t(i)]);
          break;
        case kSrcAnd:
          for (int i = 0; i < count; ++i)
            if (picks[size_t(i)] >= 0) out[i] = readWord<Bpp>(reader, in, picks[size_t(i)]) & out[i];
          break;
        case kSrcPaint:
          for (int i = 0; i < count; ++i)
            if (picks[size_t(i)] >= 0) out[i] = readWord<Bpp>(reader, in, picks[size_t(i)]) | (out[i] & kColourBits);
          break;
        default:
          for (int i = 0; i < count; ++i)
            if (picks[size_t(i)] >= 0) out[i] &= kColourBits;
          break;
      }
      continue;
    }
    const int py = r.my + j;
    if (py < 0 || py >= r.mask->Height()) continue;
    const uint8_t* maskRow = r.mask->Row(py);
    // Only pixels over the mask are drawn.
    const int maskStart = r.mx + r.x0;  // mask column of out[0]
    const int from = std::max(0, -maskStart), to = std::min(count, r.mask->Width() - maskStart);
    if (from >= to) continue;
    if (contiguous && keepWhereSet >= 0) {
      const int runFrom = std::max(from, validFrom), runTo = std::min(to, validTo);
      if (runFrom < runTo)
        copyMaskedRun<Bpp>(reader, in, picks[size_t(validFrom)] - validFrom, out, maskRow, maskStart, runFrom,
                           runTo, keepWhereSet == 1);
      continue;
    }
    for (int i = from; i < to; ++i) {
      const int pick = picks[size_t(i)];
      if (pick < 0) continue;
      const int px = maskStart + i;
      const uint8_t rop = ((maskRow[px >> 3] >> (7 - (px & 7))) & 1) ? r.fore : r.back;
      if (rop == kDstCopy) continue;  // kept as it is
      out[i] = apply(rop, readWord<Bpp>(reader, in, pick), out[i] & kColourBits);
    }
  }
}
}  // namespace

void SetRowCopiesEnabled(bool enabled) { rowCopiesEnabled.store(enabled); }

bool CopyRows(const RowCopyRequest& r) {
  if (!rowCopiesEnabled.load(std::memory_order_relaxed)) return false;
  if (!r.target || !r.source || r.target->BitsPerPixel() != 32) return false;
  const int bpp = r.source->BitsPerPixel();
  if (bpp != 1 && bpp != 8 && bpp != 24 && bpp != 32) return false;
  if (!rowOperation(r.fore) || (r.mask && !rowOperation(r.back))) return false;
  if (!r.nearest) return false;

  TSourceReader reader{bpp, {}};
  if (bpp == 1) {
    // A monochrome source colours through the destination's text (0) and
    // background (1) colours.
    reader.lookup[0] = wordOf(r.dst->textColor);
    reader.lookup[1] = wordOf(r.dst->bkColor);
  } else if (bpp == 8) {
    for (size_t i = 0; i < 256; ++i)
      reader.lookup[i] = i < r.source->colorTable.size() ? wordOf(r.source->colorTable[i]) : 0;
  }
  std::vector<int> picks(size_t(r.x1 - r.x0));
  const std::vector<BlitSpan>& xs = *r.xs;
  for (int i = r.x0; i < r.x1; ++i) picks[size_t(i - r.x0)] = xs[size_t(i - r.x0)].first < 0 ? -1 : xs[size_t(i - r.x0)].pick;

  switch (bpp) {
    case 8: copyRowsOf<8>(r, reader, picks); break;
    case 32: copyRowsOf<32>(r, reader, picks); break;
    default: copyRowsOf<0>(r, reader, picks); break;
  }
  return true;
}

}  // namespace pellux

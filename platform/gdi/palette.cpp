#include "platform/gdi/palette.h"

#include <algorithm>
#include <cerrno>

namespace pellux {

HPALETTE CreatePalette(const PALETTEENTRY* entries, int count) {
  if (!entries || count <= 0 || count > 256) {
    errno = EINVAL;
    return nullptr;
  }
  return HandleCast<HPALETTE>(RegisterGdiObject(
      std::make_unique<TPaletteObject>(std::vector<PALETTEENTRY>(entries, entries + count))));
}

unsigned GetPaletteEntries(HPALETTE palette, unsigned start, unsigned count, PALETTEENTRY* out) {
  auto* object = LookupGdiObjectAs<TPaletteObject>(palette);
  if (!object) return 0;
  unsigned size = static_cast<unsigned>(object->entries.size());
  if (!out) return size;
  if (start >= size) return 0;
  unsigned n = std::min(count, size - start);
  std::copy_n(object->entries.begin() + start, n, out);
  return n;
}

unsigned SetPaletteEntries(HPALETTE palette, unsigned start, unsigned count, const PALETTEENTRY* in) {
  auto* object = LookupGdiObjectAs<TPaletteObject>(palette);
  if (!object || !in) return 0;
  unsigned size = static_cast<unsigned>(object->entries.size());
  if (start >= size) return 0;
  unsigned n = std::min(count, size - start);
  std::copy_n(in, n, object->entries.begin() + start);
  return n;
}

}  // namespace pellux

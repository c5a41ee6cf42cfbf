#include "app/about_glyph.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace pellux {

namespace {
constexpr uint32_t kButtonFace = 0xC0C0C0;

// The globe's colour (0xRRGGBB) at pixel x, y of a size x size square, or
// nothing outside it. Drawn in the units of the 40-pixel glyph.
std::optional<uint32_t> globeAt(int x, int y, int size) {
  const double scale = size / static_cast<double>(kAboutGlyphSize);
  const double c = (size - 1) / 2.0, r = 17.0;
  const double dx = (x - c) / scale, dy = (y - c) / scale, d = std::sqrt(dx * dx + dy * dy);
  if (d > r + 0.5 / scale) return std::nullopt;
  // Meridians and parallels, at least a pixel wide, on a sea with two land masses.
  const double line = std::max(1.0, 1.0 / scale);
  bool grid = std::fmod(std::fabs(dx) + line / 2, 8.5) < line || std::fmod(std::fabs(dy) + line / 2, 8.5) < line;
  bool land = (dx + 6) * (dx + 6) / 40 + (dy + 4) * (dy + 4) / 90 < 1 || (dx - 7) * (dx - 7) / 30 + (dy - 6) * (dy - 6) / 50 < 1;
  if (d > r - 1.0 / scale) return 0x102060;  // rim
  if (grid) return 0xE0F0FF;
  if (land) return 0x30A040;
  return 0x2060D0;  // sea
}
}  // namespace

std::vector<uint8_t> MakeAboutGlyph() {
  std::vector<uint8_t> rgb(kAboutGlyphSize * kAboutGlyphSize * 3);
  for (int y = 0; y < kAboutGlyphSize; ++y) {
    for (int x = 0; x < kAboutGlyphSize; ++x) {
      const uint32_t colour = globeAt(x, y, kAboutGlyphSize).value_or(kButtonFace);
      uint8_t* p = &rgb[(y * kAboutGlyphSize + x) * 3];
      p[0] = static_cast<uint8_t>(colour >> 16), p[1] = static_cast<uint8_t>(colour >> 8), p[2] = static_cast<uint8_t>(colour);
    }
  }
  return rgb;
}

std::vector<uint32_t> MakeGlobeIcon(int size) {
  std::vector<uint32_t> argb(static_cast<size_t>(size) * size);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x)
      if (auto colour = globeAt(x, y, size)) argb[static_cast<size_t>(y) * size + x] = 0xFF000000u | *colour;
  return argb;
}

std::vector<TIconImage> MakeProgramIcons() {
  std::vector<TIconImage> icons;
  for (int size : {16, 32, 48}) icons.push_back(TIconImage{size, size, MakeGlobeIcon(size)});
  return icons;
}

}  // namespace pellux

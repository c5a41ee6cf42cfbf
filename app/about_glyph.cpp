/*
 * Computes the picture pixel by pixel from each pixel's offset to the centre; the first test that
 * matches sets the colour, in the order outside, rim, grid, land, sea.
 */
#include "app/about_glyph.h"

#include <cmath>

namespace pellux {

std::vector<uint8_t> MakeAboutGlyph() {
  std::vector<uint8_t> rgb(kAboutGlyphSize * kAboutGlyphSize * 3);
  // With 40 pixels c is 19.5, between two pixels, so offsets are half numbers.
  const double c = (kAboutGlyphSize - 1) / 2.0, r = 17.0;
  for (int y = 0; y < kAboutGlyphSize; ++y) {
    for (int x = 0; x < kAboutGlyphSize; ++x) {
      uint8_t* p = &rgb[(y * kAboutGlyphSize + x) * 3];
      double dx = x - c, dy = y - c, d = std::sqrt(dx * dx + dy * dy);
      if (d > r + 0.5) {
        p[0] = p[1] = p[2] = 0xC0;  // button face
        continue;
      }
      // Meridians and parallels on a sea with two land masses.
      bool grid = std::fabs(std::fmod(std::fabs(dx) + 0.5, 8.5)) < 1.0 || std::fabs(std::fmod(std::fabs(dy) + 0.5, 8.5)) < 1.0;
      bool land = (dx + 6) * (dx + 6) / 40 + (dy + 4) * (dy + 4) / 90 < 1 || (dx - 7) * (dx - 7) / 30 + (dy - 6) * (dy - 6) / 50 < 1;
      bool rim = d > r - 1.0;
      if (rim) {
        p[0] = 0x10, p[1] = 0x20, p[2] = 0x60;
      } else if (grid) {
        // Grid lines fall 8.5 and 16.5 from the centre: 8.5 + 0.5 leaves 0.5 after the modulus,
        // under 1.
        p[0] = 0xE0, p[1] = 0xF0, p[2] = 0xFF;
      } else if (land) {
        p[0] = 0x30, p[1] = 0xA0, p[2] = 0x40;
      } else {
        p[0] = 0x20, p[1] = 0x60, p[2] = 0xD0;
      }
    }
  }
  return rgb;
}

}  // namespace pellux

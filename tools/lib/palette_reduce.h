#pragma once
// Fewer colours for a palette picture: weighted median cut, refined by
// k-means, both in the Oklab space, where distances follow what the eye
// sees better than in RGB. The inputs are a table's colours with the number
// of pixels showing each, so the work is bounded by the 256 entries, never
// by the picture's size.
#include <cstdint>
#include <vector>

#include "tools/lib/gif_writer.h"

namespace pellux {

namespace palette_reduce {

using gif_writer::Rgb;

struct WeightedColor {
  Rgb color;
  double weight = 0;  // pixels that show it
};

struct Reduction {
  std::vector<Rgb> palette;      // at most the target count, no duplicates
  std::vector<int> assignment;   // for each input colour, its palette entry
};

// At most `target` colours (at least 1) for the inputs. When the distinct
// inputs already fit, the palette is exactly those colours.
Reduction ReduceColors(const std::vector<WeightedColor>& colors, int target);

// The palette entry nearest to `color` in Oklab; -1 for an empty palette.
int NearestColor(const std::vector<Rgb>& palette, Rgb color);

}  // namespace palette_reduce

}  // namespace pellux

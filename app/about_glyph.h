#pragma once
#include <cstdint>
#include <vector>

namespace pellux {

inline constexpr int kAboutGlyphSize = 40;

// The About button's 40 x 40 picture, drawn in code: a globe in blue and
// green on the button face, 24-bit RGB, top row first.
std::vector<uint8_t> MakeAboutGlyph();

}  // namespace pellux

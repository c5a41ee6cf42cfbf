#pragma once
#include <cstdint>
#include <vector>

#include "platform/ui/application.h"

namespace pellux {

inline constexpr int kAboutGlyphSize = 40;

// The About button's 40 x 40 picture, drawn in code: a globe in blue and
// green on the button face, 24-bit RGB, top row first.
std::vector<uint8_t> MakeAboutGlyph();

// The same globe as the program's icon, size x size pixels, 0xAARRGGBB,
// top row first; transparent around the globe.
std::vector<uint32_t> MakeGlobeIcon(int size);

// The program's icon: the globe at 16, 32 and 48 pixels, as the window's
// icon on the desktop and in the Windows programs' icon resource.
std::vector<TIconImage> MakeProgramIcons();

}  // namespace pellux

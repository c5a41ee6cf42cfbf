#pragma once
#include <cstdint>
#include <vector>

namespace pellux {

// The demo presentation's picture: an animated GIF of a ball bouncing over
// a sunset, drawn in code.
std::vector<uint8_t> MakeDemoPicture();
inline constexpr int kDemoFrames = 12;

}  // namespace pellux

#pragma once
// Two GIFs played as the viewer plays them, frame beside frame: how far each
// painted frame of the second is from the first's, as PSNR over R, G and B.
#include <cstdint>
#include <vector>

#include "tools/lib/render_player.h"

namespace pellux {

namespace render_compare {

struct FrameDifference {
  int sequence = 0;        // painted frame, from 0
  int frameIndex = 0;      // the painter's FrameIndex
  int64_t differing = 0;   // pixels that are not the same
  double psnr = 0;         // dB; infinity when the frames are equal
};

// One pass of each; the frames the second paints beyond the first's count
// are not compared. Keeps at most `memoryBudget` bytes of the first's frames
// at a time, playing both again for the frames beyond. Raises what the
// reader or the player raises.
std::vector<FrameDifference> CompareRenders(const std::vector<uint8_t>& original,
                                            const std::vector<uint8_t>& changed,
                                            const render_player::Options& options = {},
                                            int64_t memoryBudget = int64_t{256} << 20);

// 10 log10(255^2 / mean squared error) over the three channels, between
// R, G, B bytes and 0x00RRGGBB pixels; infinity when they are equal.
double Psnr(const uint8_t* rgb, const uint32_t* pixels, int64_t count, int64_t* differing = nullptr);

}  // namespace render_compare

}  // namespace pellux

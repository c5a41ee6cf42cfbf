#pragma once
// Small pictures for the window's tests, written with the fixture writer.
#include <cstdint>
#include <vector>

#include "tools/lib/gif_writer.h"

namespace pellux {

// A GIF89a of `frames` full-screen frames, frame f filled with colour f % 4,
// each with a graphic control extension of `delay` hundredths.
inline std::vector<uint8_t> AnimatedGif(int width, int height, int frames, uint16_t delay = 10) {
  gif_writer::TGifBuilder gif;
  gif.Header("GIF89a").ScreenWithColors(static_cast<uint16_t>(width), static_cast<uint16_t>(height),
                                        {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}});
  if (frames > 1) gif.Loop(0);
  for (int f = 0; f < frames; ++f) {
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height, static_cast<uint8_t>(f % 4));
    gif.GraphicControl(0x04, delay, 0).Frame(0, 0, static_cast<uint16_t>(width), static_cast<uint16_t>(height),
                                             pixels, 2);
  }
  gif.Trailer();
  return gif.Take();
}

}  // namespace pellux

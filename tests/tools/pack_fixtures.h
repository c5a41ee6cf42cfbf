#pragma once
// Pictures and sounds the pack tests feed to pellux-pack.
#include <string>
#include <vector>

#include "tools/lib/gif_writer.h"

namespace pellux {

inline std::string AsText(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// A GIF of `frames` frames of 4-colour patterns, 10/100 s apart; with
// `noisy`, frame 0 is flat and the others random (large as PNG files).
inline std::string AnimatedGif(int frames, int width = 64, int height = 48, bool noisy = false) {
  uint32_t seed = 12345;
  gif_writer::TGifBuilder gif;
  gif.Header().ScreenWithColors(uint16_t(width), uint16_t(height),
                                {{0, 0, 0}, {255, 255, 255}, {255, 0, 0}, {0, 0, 255}});
  for (int f = 0; f < frames; ++f) {
    std::vector<uint8_t> pixels(size_t(width) * size_t(height));
    for (size_t i = 0; i < pixels.size(); ++i) {
      seed = seed * 1103515245u + 12345u;
      pixels[i] = noisy ? uint8_t(f == 0 ? 1 : (seed >> 16) % 4) : uint8_t((i * 7 + i / 5 + size_t(f) * 3) % 4);
    }
    gif.GraphicControl(0, 10, 0).Frame(0, 0, uint16_t(width), uint16_t(height), pixels, 2);
  }
  return AsText(gif.Trailer().Take());
}

}  // namespace pellux

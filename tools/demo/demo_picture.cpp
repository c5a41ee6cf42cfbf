#include "tools/demo/demo_picture.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "tools/lib/gif_writer.h"

namespace pellux {

namespace {
constexpr int kWidth = 320, kHeight = 240;

std::vector<gif_writer::Rgb> palette() {
  // 0..63: sky gradient; 64..79: ball shades; 80: ground; 81: shadow.
  std::vector<gif_writer::Rgb> colors;
  for (int i = 0; i < 64; ++i) {
    double t = i / 63.0;
    colors.push_back({static_cast<uint8_t>(40 + 215 * t), static_cast<uint8_t>(30 + 110 * t * t),
                      static_cast<uint8_t>(110 - 60 * t)});
  }
  for (int i = 0; i < 16; ++i) {
    double t = i / 15.0;
    colors.push_back({static_cast<uint8_t>(60 + 195 * t), static_cast<uint8_t>(120 + 135 * t), 255});
  }
  colors.push_back({40, 90, 40});
  colors.push_back({25, 55, 25});
  return colors;
}

uint8_t background(int x, int y) {
  (void)x;
  if (y >= 200) return 80;
  return static_cast<uint8_t>(y * 63 / 199);
}
}  // namespace

std::vector<uint8_t> MakeDemoPicture() {
  gif_writer::TGifBuilder gif;
  gif.Header("GIF89a").ScreenWithColors(kWidth, kHeight, palette(), 0).Loop(0);

  // Frame 0: the whole scene.
  std::vector<uint8_t> scene(kWidth * kHeight);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) scene[y * kWidth + x] = background(x, y);
  gif.GraphicControl(0x04, 8, 0).Frame(0, 0, kWidth, kHeight, scene, 8);

  // Then the ball: a 48 x 48 frame with a transparent corner colour (127),
  // disposed to the background-restore each time so the scene shows again.
  constexpr int kBall = 48;
  for (int f = 1; f < kDemoFrames; ++f) {
    double phase = (f - 1) / double(kDemoFrames - 1);
    int left = 20 + static_cast<int>(phase * (kWidth - 40 - kBall));
    int top = 200 - kBall - static_cast<int>(std::fabs(std::sin(phase * 2 * std::numbers::pi)) * 140);
    std::vector<uint8_t> ball(kBall * kBall, 127);
    for (int y = 0; y < kBall; ++y) {
      for (int x = 0; x < kBall; ++x) {
        double dx = x - kBall / 2.0 + 0.5, dy = y - kBall / 2.0 + 0.5;
        double d = std::sqrt(dx * dx + dy * dy);
        if (d < kBall / 2.0 - 1) {
          double light = 1.0 - std::hypot(dx + 8, dy + 8) / kBall;
          ball[y * kBall + x] = static_cast<uint8_t>(64 + std::clamp(static_cast<int>(light * 16), 0, 15));
        } else {
          ball[y * kBall + x] = 127;  // left out: the scene shows through
        }
      }
    }
    // Disposal 3: restore what was under the ball before the next frame.
    gif.GraphicControl(0x0D, 8, 127).Frame(static_cast<uint16_t>(left), static_cast<uint16_t>(top), kBall, kBall,
                                           ball, 8);
  }
  gif.Trailer();
  return gif.Take();
}

}  // namespace pellux

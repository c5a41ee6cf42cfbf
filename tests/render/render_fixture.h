#pragma once
// Pictures for the rendering tests, built from a few frame descriptions,
// and canvases to draw them on.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "gif/gif_image.h"
#include "gif/gif_painter.h"
#include "platform/gdi/bitmap.h"
#include "platform/threads/gui_queue.h"
#include "tools/lib/gif_writer.h"
#include "tools/lib/picture_bytes.h"

namespace pellux {

namespace render_test {

using gif_writer::Rgb;

struct FramePlan {
  FramePlan(uint16_t l = 0, uint16_t t = 0, uint16_t w = 1, uint16_t h = 1, std::vector<uint8_t> px = {})
      : left(l), top(t), width(w), height(h), pixels(std::move(px)) {}
  uint16_t left, top, width, height;
  std::vector<uint8_t> pixels;  // width * height indices; empty: all 0
  int delay = -1;               // -1: no graphic control extension
  int disposal = 0;
  int transparent = -1;  // transparent index, -1 for none
  std::vector<Rgb> local;
  // Extra graphic control extensions after the first: (disposal, delay).
  std::vector<std::pair<int, int>> moreControls;
};

// Black, red, green, blue.
inline std::vector<Rgb> DefaultColours() {
  std::vector<Rgb> colours(4);
  colours[1].r = 255;
  colours[2].g = 255;
  colours[3].b = 255;
  return colours;
}

struct GifPlan {
  uint16_t width = 4, height = 4;
  std::vector<Rgb> global = DefaultColours();
  uint8_t background = 0;
  int loopCount = -1;  // -1: no loop extension
  int loopFrame = 0;   // the frame that carries it
  std::vector<FramePlan> frames;
};

inline std::vector<uint8_t> MakeGif(const GifPlan& plan) {
  gif_writer::TGifBuilder b;
  b.Header();
  if (plan.global.empty())
    b.Screen(plan.width, plan.height, 0, plan.background);
  else
    b.ScreenWithColors(plan.width, plan.height, plan.global, plan.background);
  for (size_t i = 0; i < plan.frames.size(); ++i) {
    const FramePlan& f = plan.frames[i];
    if (plan.loopCount >= 0 && int(i) == plan.loopFrame) b.Loop(uint16_t(plan.loopCount));
    auto control = [&](int disposal, int delay) {
      uint8_t flags = uint8_t((disposal & 7) << 2);
      if (f.transparent >= 0) flags |= 1;
      b.GraphicControl(flags, uint16_t(delay), uint8_t(f.transparent >= 0 ? f.transparent : 0));
    };
    if (f.delay >= 0) control(f.disposal, f.delay);
    for (auto [disposal, delay] : f.moreControls) control(disposal, delay);
    std::vector<uint8_t> pixels = f.pixels;
    if (pixels.empty()) pixels.assign(size_t(f.width) * f.height, 0);
    b.Frame(f.left, f.top, f.width, f.height, pixels, 8, false, f.local);
  }
  b.Trailer();
  return b.Take();
}

inline std::unique_ptr<TGIFImage> LoadGif(const std::vector<uint8_t>& bytes) { return ReadPicture(bytes); }
inline std::unique_ptr<TGIFImage> LoadGif(const GifPlan& plan) { return LoadGif(MakeGif(plan)); }

// 0x00RRGGBB of a canvas pixel.
inline uint32_t PixelRGB(TCanvas& canvas, int x, int y) {
  COLORREF c = GetPixel(canvas.Handle(), x, y);
  return (RedOf(TColor(c)) << 16) | (GreenOf(TColor(c)) << 8) | BlueOf(TColor(c));
}

inline std::vector<uint32_t> CanvasPixels(TCanvas& canvas, int width, int height) {
  std::vector<uint32_t> out;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) out.push_back(PixelRGB(canvas, x, y));
  return out;
}

// Services the GUI-thread queue until no painter of the picture is left.
inline bool WaitForPainters(TGIFImage& image, int64_t timeoutMs = 20000) {
  return TGuiThreadQueue::WaitUntil([&] { return image.LivePainters.Count() == 0; }, timeoutMs);
}

}  // namespace render_test

}  // namespace pellux

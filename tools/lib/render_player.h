#pragma once
// Plays a GIF through the picture and its painter exactly as the viewer
// does, on virtual time, onto a canvas of the logical screen's size, and
// hands over the canvas after every painted frame. Shared by
// `pellux-pack render`, the conformance tests and the benchmarks.
#include <cstdint>
#include <functional>
#include <vector>

#include "gif/gif_image.h"
#include "platform/threads/clock.h"

namespace pellux {

namespace render_player {

struct Options {
  uint32_t background = 0x000000;  // 0xRRGGBB the canvas starts with
  int passes = 1;                  // passes of the frame sequence to show at most
  TGIFPaintOptions paintOptions = kViewerPaintOptions;
  TClock* clock = nullptr;         // the painter's time: a virtual clock unless given
  // Called as each frame is announced, before it is drawn (the viewer's
  // OnBeforeFrame: where its sounds start).
  std::function<void(TGIFPainter*)> beforeFrame;
};

struct PaintedFrame {
  int sequence = 0;     // counts painted frames from 0
  int frameIndex = 0;   // the painter's FrameIndex
  int64_t waitMs = 0;   // virtual time between the previous frame and this one
  int64_t holdMs = 0;   // how long the painter keeps it before the next
  int disposal = 0;     // the disposal method it was painted with
  int width = 0, height = 0;
  const uint32_t* pixels = nullptr;  // 0x00RRGGBB, row-major, top row first
};

// Refuses (EInvalidGraphicOperation) options that would select the dithered
// build, which the viewer never takes.
void CheckPaintOptions(TGIFPaintOptions options);

// Refuses (EInvalidGraphicOperation, saying why) a picture with frames whose
// logical screen has no width or height, or more than the GIF unit's
// kMaxCanvasPixels (a picture grown after it was read): no image file can
// be written of it.
void CheckRenderable(TGIFImage& image);

// Returns the number of painted frames (0 for a picture without frames).
// A logical screen above kMaxCanvasPixels raises EInvalidGraphicOperation;
// one without width or height is played (the viewer plays it too). An
// animation whose painter stops on an error before painting a frame raises
// that error.
int Play(TGIFImage& image, const Options& options, const std::function<void(const PaintedFrame&)>& onFrame);

}  // namespace render_player

}  // namespace pellux

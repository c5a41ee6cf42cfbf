// What showing a frame costs (bitmap and mask build, masked draw, target
// update), and what a running 10-frames-per-second animation costs in CPU
// time per second of wall time.
#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>

#include "gif/gif_image.h"
#include "gif/gif_painter.h"
#include "platform/gdi/bitmap.h"
#include "platform/threads/gui_queue.h"
#include "tools/lib/gif_writer.h"
#include "tools/lib/picture_bytes.h"

using namespace pellux;

namespace {
std::vector<uint8_t> makeGif(int width, int height, int frames, int delay) {
  std::vector<gif_writer::Rgb> colours(256);
  for (int i = 0; i < 256; ++i) colours[size_t(i)] = {uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)};
  gif_writer::TGifBuilder b;
  b.Header().ScreenWithColors(uint16_t(width), uint16_t(height), colours).Loop(0);
  for (int f = 0; f < frames; ++f) {
    std::vector<uint8_t> pixels(size_t(width) * height);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) pixels[size_t(y) * width + x] = uint8_t((x / 8 + y / 8 + f * 5) % 256);
    b.GraphicControl(0x01 | (1 << 2), uint16_t(delay), 0);  // index 0 transparent, do not dispose
    b.Frame(0, 0, uint16_t(width), uint16_t(height), pixels);
  }
  return b.Trailer().Take();
}

double processCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// One frame shown the way the painter shows it: its bitmap and mask built
// from the pixel indices, drawn masked onto the target, the target told.
void BM_ShowFrame(benchmark::State& state) {
  const int width = int(state.range(0)), height = int(state.range(1));
  auto image = ReadPicture(makeGif(width, height, 1, 10));
  TGIFSubImage& frame = *image->Frames().SubImages(0);
  auto canvas = TCanvas::CreateWithPixels(width, height, clBlack);
  int64_t updates = 0;
  canvas->OnChange = [&] { ++updates; };
  for (auto _ : state) {
    frame.ReleaseBitmap();
    frame.ReleaseMask();
    frame.DrawFrame(*canvas, Rect(0, 0, width, height), true, false);
    benchmark::DoNotOptimize(canvas->Pixels());
  }
  state.counters["updates"] = double(updates);
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * int64_t(width) * height);
}
BENCHMARK(BM_ShowFrame)->Args({48, 48})->Args({640, 480})->Args({1920, 1080})->Unit(benchmark::kMicrosecond);

// The same with the bitmap already built: only the masked draw.
void BM_DrawCachedFrame(benchmark::State& state) {
  const int width = int(state.range(0)), height = int(state.range(1));
  auto image = ReadPicture(makeGif(width, height, 1, 10));
  TGIFSubImage& frame = *image->Frames().SubImages(0);
  auto canvas = TCanvas::CreateWithPixels(width, height, clBlack);
  frame.MaskAvailable();
  for (auto _ : state) frame.DrawFrame(*canvas, Rect(0, 0, width, height), true, false);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DrawCachedFrame)->Args({48, 48})->Args({640, 480})->Args({1920, 1080})->Unit(benchmark::kMicrosecond);

// A threaded 640 x 480 animation at about 10 frames a second (delay 8 units
// of 12 ms) on the real clock, with the GUI thread idle in its queue wait.
void BM_RunningAnimationCpuPerWallSecond(benchmark::State& state) {
  auto image = ReadPicture(makeGif(640, 480, 4, 8));
  image->SetPaintOptions(kViewerPaintOptions);
  auto canvas = TCanvas::CreateWithPixels(640, 480, clBlack);
  int64_t frames = 0;
  image->OnAfterFrame = [&](TGIFPainter*) { ++frames; };
  const auto wall = std::chrono::milliseconds(state.range(0));
  double cpu = 0, seconds = 0;
  for (auto _ : state) {
    // Every frame's bitmap is built in the first pass; the measured part
    // is the steady state.
    image->Draw(*canvas, Rect(0, 0, 640, 480));
    TGuiThreadQueue::WaitUntil([&] { return frames >= 8; }, 5000);
    const int64_t framesBefore = frames;
    const double cpuBefore = processCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    TGuiThreadQueue::WaitUntil([] { return false; }, wall.count());
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cpu = processCpuSeconds() - cpuBefore;
    image->StopAnimation();
    state.counters["frames_per_s"] = double(frames - framesBefore) / seconds;
  }
  state.counters["cpu_ms_per_wall_s"] = cpu * 1000 / seconds;
}
BENCHMARK(BM_RunningAnimationCpuPerWallSecond)->Arg(3000)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();

// What painting one frame costs as the viewer plays a picture (frame bitmap
// built, drawn onto the canvas, disposal restored), with the row-wise copies
// and with the per-pixel road, alternating in one process; prints both and
// the ratio, and for the row road the first pass (bitmaps built), later
// passes and the dearest frame apart. Each picture is played with its frames
// kept decoded and kept compressed (as the viewer keeps them). Then, on real
// time with every wait cut to 20 ms, the time the painter spends between
// the end of one wait and the start of the next (half of which its timing
// takes off the next wait): median and 90th percentile.
// Usage: frame_paint_cost [--rows-only] [file.gif ...] (default: the corpus's
// panning and large transparent animations).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "gif/gif_image.h"
#include "platform/gdi/blit_rows.h"
#include "tools/lib/picture_bytes.h"
#include "tools/lib/render_player.h"

using namespace pellux;
namespace fs = std::filesystem;

namespace {

struct Cost {
  double meanMs = 0;        // per painted frame over both passes
  double firstPassMs = 0;   // per frame while the bitmaps are built
  double laterPassMs = 0;   // per frame from cached bitmaps
  double worstMs = 0;       // the dearest single frame
};

// Two passes of the picture (the second draws cached bitmaps); a frame's
// cost is the time from the previous frame painted to this one.
Cost PaintCost(const std::vector<uint8_t>& bytes, bool rowCopies, bool compact) {
  SetRowCopiesEnabled(rowCopies);
  const std::unique_ptr<TGIFImage> picture = ReadPicture(bytes, compact);
  TGIFImage& image = *picture;
  const int count = image.Frames().Count();
  render_player::Options options;
  options.passes = 2;
  std::vector<double> costs;
  auto last = std::chrono::steady_clock::now();
  const auto start = last;
  const int frames = render_player::Play(image, options, [&](const render_player::PaintedFrame&) {
    const auto now = std::chrono::steady_clock::now();
    costs.push_back(std::chrono::duration<double, std::milli>(now - last).count());
    last = now;
  });
  Cost cost;
  if (frames <= 0) return cost;
  cost.meanMs = std::chrono::duration<double, std::milli>(last - start).count() / frames;
  const size_t first = std::min(costs.size(), static_cast<size_t>(count));
  for (size_t i = 0; i < costs.size(); ++i) {
    (i < first ? cost.firstPassMs : cost.laterPassMs) += costs[i];
    cost.worstMs = std::max(cost.worstMs, costs[i]);
  }
  cost.firstPassMs /= static_cast<double>(std::max<size_t>(first, 1));
  cost.laterPassMs /= static_cast<double>(std::max<size_t>(costs.size() - first, 1));
  return cost;
}

// Real time with every wait cut short; records, at the start of each wait,
// how long the painter ran since the previous one ended.
class TBetweenWaitsClock : public TClock {
public:
  static constexpr int64_t kWaitMs = 20;
  int64_t NowMs() override { return real_.NowMs(); }
  void Sleep(int64_t ms) override {
    waitBegins();
    real_.Sleep(std::min(ms, kWaitMs));
    waitEnds();
  }
  TWaitResult WaitForEvent(TAutoResetEvent* event, int64_t ms) override {
    waitBegins();
    const TWaitResult result = real_.WaitForEvent(event, ms < 0 ? ms : std::min(ms, kWaitMs));
    waitEnds();
    return result;
  }
  std::vector<double> costs;

private:
  using Steady = std::chrono::steady_clock;
  void waitBegins() {
    if (ran_) costs.push_back(std::chrono::duration<double, std::milli>(Steady::now() - lastEnd_).count());
  }
  void waitEnds() {
    lastEnd_ = Steady::now();
    ran_ = true;
  }
  TRealClock real_;
  Steady::time_point lastEnd_;
  bool ran_ = false;
};

std::vector<double> BetweenWaits(const std::vector<uint8_t>& bytes, bool compact) {
  const std::unique_ptr<TGIFImage> picture = ReadPicture(bytes, compact);
  TGIFImage& image = *picture;
  TBetweenWaitsClock clock;
  render_player::Options options;
  options.passes = 2;
  options.clock = &clock;
  render_player::Play(image, options, [](const render_player::PaintedFrame&) {});
  return clock.costs;
}

double Quantile(std::vector<double> values, double q) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<size_t>(q * double(values.size())))];
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<fs::path> files;
  bool rowsOnly = false;  // --rows-only: one side, for profiling it
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--help" || argument == "-h") {
      std::printf("usage: frame_paint_cost [--rows-only] [file.gif ...]\n"
                  "  --rows-only  only the row-wise copies (for profiling them)\n"
                  "  file.gif     pictures to play (the corpus's panning and large\n"
                  "               transparent animations when none is given)\n");
      return 0;
    }
    if (argument == "--rows-only")
      rowsOnly = true;
    else if (argument.rfind("--", 0) == 0) {
      std::fprintf(stderr, "frame_paint_cost: %s is not an option (--help lists them)\n", argument.c_str());
      return 2;
    } else
      files.emplace_back(argv[i]);
  }
  if (files.empty()) {
    const fs::path corpus(PELLUX_CORPUS_DIR);
    files = {corpus / "bench/derived-harvesters-pan.gif", corpus / "big/glide-opaque_gif.gif"};
  }
  std::printf("%-30s %-8s %13s %14s %7s %11s %11s %9s %12s %9s\n", "file", "frames", "rows ms/frame",
              "pixel ms/frame", "ratio", "rows pass 1", "rows pass 2", "rows max", "between p50", "p90");
  for (const fs::path& path : files) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "%s: cannot open\n", path.c_str());
      return 1;
    }
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    // Frames kept decoded, and kept compressed as the viewer keeps them.
    for (const bool compact : {false, true}) {
      Cost rows{1e30, 1e30, 1e30, 1e30}, perPixel{1e30, 0, 0, 0};
      for (int round = 0; round < 3; ++round) {
        const Cost r = PaintCost(bytes, true, compact);
        rows = {std::min(rows.meanMs, r.meanMs), std::min(rows.firstPassMs, r.firstPassMs),
                std::min(rows.laterPassMs, r.laterPassMs), std::min(rows.worstMs, r.worstMs)};
        if (!rowsOnly) perPixel.meanMs = std::min(perPixel.meanMs, PaintCost(bytes, false, compact).meanMs);
      }
      char pixel[32] = "-", ratio[32] = "-";
      if (!rowsOnly) {
        std::snprintf(pixel, sizeof pixel, "%.3f", perPixel.meanMs);
        std::snprintf(ratio, sizeof ratio, "%.2f", perPixel.meanMs / rows.meanMs);
      }
      std::vector<double> between;
      for (int round = 0; round < 3; ++round) {
        const std::vector<double> costs = BetweenWaits(bytes, compact);
        between.insert(between.end(), costs.begin(), costs.end());
      }
      std::printf("%-30s %-8s %13.3f %14s %7s %11.3f %11.3f %9.3f %12.3f %9.3f\n", path.filename().c_str(),
                  compact ? "compact" : "kept", rows.meanMs, pixel, ratio, rows.firstPassMs, rows.laterPassMs,
                  rows.worstMs, Quantile(between, 0.5), Quantile(between, 0.9));
    }
  }
  SetRowCopiesEnabled(true);
  return 0;
}

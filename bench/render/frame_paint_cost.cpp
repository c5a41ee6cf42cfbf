// What painting one frame costs as the viewer plays a picture (frame bitmap
// built, drawn onto the canvas, disposal restored), with the row-wise copies
// and with the per-pixel road, alternating in one process; prints both and
// the ratio. Usage: frame_paint_cost [--rows-only] [file.gif ...] (default: the corpus's
// panning and large transparent animations).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gif/gif_image.h"
#include "platform/gdi/blit_rows.h"
#include "tools/lib/render_player.h"

using namespace pellux;
namespace fs = std::filesystem;

namespace {

// Milliseconds a painted frame over two passes (the second draws cached bitmaps).
double MsPerFrame(const std::vector<uint8_t>& bytes, bool rowCopies) {
  SetRowCopiesEnabled(rowCopies);
  TMemoryStream stream;
  stream.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
  stream.SetPosition(0);
  TGIFImage image;
  image.LoadFromStream(stream);
  render_player::Options options;
  options.passes = 2;
  const auto start = std::chrono::steady_clock::now();
  const int frames = render_player::Play(image, options, [](const render_player::PaintedFrame&) {});
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  return frames > 0 ? ms / frames : 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<fs::path> files;
  bool rowsOnly = false;  // --rows-only: one side, for profiling it
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--rows-only")
      rowsOnly = true;
    else
      files.emplace_back(argv[i]);
  }
  if (files.empty()) {
    const fs::path corpus(PELLUX_CORPUS_DIR);
    files = {corpus / "bench/derived-harvesters-pan.gif", corpus / "big/glide-opaque_gif.gif"};
  }
  std::printf("%-34s %14s %14s %7s\n", "file", "rows ms/frame", "pixel ms/frame", "ratio");
  for (const fs::path& path : files) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "%s: cannot open\n", path.c_str());
      return 1;
    }
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    double rows = 1e30, perPixel = 1e30;
    for (int round = 0; round < 3; ++round) {
      rows = std::min(rows, MsPerFrame(bytes, true));
      if (!rowsOnly) perPixel = std::min(perPixel, MsPerFrame(bytes, false));
    }
    std::printf("%-34s %14.3f %14.3f %7.2f\n", path.filename().c_str(), rows, perPixel, perPixel / rows);
  }
  SetRowCopiesEnabled(true);
  return 0;
}

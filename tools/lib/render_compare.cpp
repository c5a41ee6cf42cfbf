#include "tools/lib/render_compare.h"

#include <cmath>
#include <limits>

#include "hidden/fish_image.h"
#include "platform/core/streams.h"

namespace pellux {

namespace render_compare {
namespace {

// Plays a GIF from its bytes, loaded as the viewer loads it (through the
// hidden data reader, which may fill up the global colour table), handing
// over every painted frame.
void PlayBytes(const std::vector<uint8_t>& gif, const render_player::Options& options,
               const std::function<void(const render_player::PaintedFrame&)>& onFrame) {
  TMemoryStream stream;
  if (!gif.empty()) stream.WriteBuffer(gif.data(), static_cast<int64_t>(gif.size()));
  stream.SetPosition(0);
  TGIFImage image;
  {
    TFishImage reader;
    reader.SetCarrier(&image);
    try {
      reader.LoadCarrier(stream);
    } catch (const FishException&) {
      // No hidden data in it, or too little room for any: the picture is
      // loaded all the same, as at the viewer's start-up.
    }
    reader.ReleaseCarrier();
  }
  render_player::Play(image, options, onFrame);
}

}  // namespace

double Psnr(const uint8_t* rgb, const uint32_t* pixels, int64_t count, int64_t* differing) {
  double squared = 0;
  int64_t different = 0;
  for (int64_t i = 0; i < count; ++i) {
    const int dr = rgb[3 * i] - int((pixels[i] >> 16) & 0xFF);
    const int dg = rgb[3 * i + 1] - int((pixels[i] >> 8) & 0xFF);
    const int db = rgb[3 * i + 2] - int(pixels[i] & 0xFF);
    if (dr == 0 && dg == 0 && db == 0) continue;
    ++different;
    squared += double(dr * dr + dg * dg + db * db);
  }
  if (differing) *differing = different;
  if (different == 0) return std::numeric_limits<double>::infinity();
  const double mean = squared / (3.0 * double(count));
  return 10 * std::log10(255.0 * 255.0 / mean);
}

std::vector<FrameDifference> CompareRenders(const std::vector<uint8_t>& original,
                                            const std::vector<uint8_t>& changed,
                                            const render_player::Options& options, int64_t memoryBudget) {
  std::vector<FrameDifference> result;
  for (bool more = true; more;) {
    // The first's frames from where the last round stopped, as many as fit.
    const int first = static_cast<int>(result.size());
    std::vector<std::vector<uint8_t>> kept;  // R, G, B
    int64_t keptBytes = 0;
    more = false;
    PlayBytes(original, options, [&](const render_player::PaintedFrame& frame) {
      if (frame.sequence < first) return;
      const int64_t pixels = int64_t(frame.width) * frame.height;
      if (more || (!kept.empty() && keptBytes + 3 * pixels > memoryBudget)) {
        more = true;
        return;
      }
      std::vector<uint8_t>& rgb = kept.emplace_back(static_cast<size_t>(3 * pixels));
      for (int64_t i = 0; i < pixels; ++i) {
        rgb[static_cast<size_t>(3 * i)] = static_cast<uint8_t>(frame.pixels[i] >> 16);
        rgb[static_cast<size_t>(3 * i + 1)] = static_cast<uint8_t>(frame.pixels[i] >> 8);
        rgb[static_cast<size_t>(3 * i + 2)] = static_cast<uint8_t>(frame.pixels[i]);
      }
      keptBytes += 3 * pixels;
    });
    if (kept.empty()) break;
    PlayBytes(changed, options, [&](const render_player::PaintedFrame& frame) {
      const int slot = frame.sequence - first;
      if (slot < 0 || slot >= static_cast<int>(kept.size())) return;
      const std::vector<uint8_t>& before = kept[static_cast<size_t>(slot)];
      const int64_t pixels = int64_t(frame.width) * frame.height;
      FrameDifference difference;
      difference.sequence = frame.sequence;
      difference.frameIndex = frame.frameIndex;
      if (3 * pixels == static_cast<int64_t>(before.size())) {
        difference.psnr = Psnr(before.data(), frame.pixels, pixels, &difference.differing);
      } else {
        difference.differing = pixels;  // the logical screens differ
      }
      result.push_back(difference);
    });
    // The second painted fewer frames: nothing further to compare.
    if (static_cast<int>(result.size()) < first + static_cast<int>(kept.size())) break;
  }
  return result;
}

}  // namespace render_compare

}  // namespace pellux

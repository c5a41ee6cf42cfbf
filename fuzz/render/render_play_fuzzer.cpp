// Any bytes that load as a GIF are played through the picture and its
// painter, both roads, with every disposal and transparency they carry:
// no crash, no hang, nothing outside a buffer.
#include <cstddef>
#include <cstdint>

#include "gif/gif_image.h"
#include "tools/lib/render_player.h"

using namespace pellux;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Large screens and long animations only cost time here: every road is
  // taken by small pictures of a few frames. Pictures with more pixels
  // stop early, at the reader's budget; the reader's own harness covers it.
  constexpr int64_t kMaxPixels = 128 * 128;
  TGIFImage image;
  image.PixelBudget = 2 * kMaxPixels;
  try {
    TMemoryStream stream;
    stream.Write(data, int64_t(size));
    stream.SetPosition(0);
    image.LoadFromStream(stream);
  } catch (const Exception&) {
    return 0;
  }
  if (int64_t(image.GetWidth()) * image.GetHeight() > kMaxPixels || image.Frames().Count() > 16) return 0;
  // In the calling thread: straight onto the canvas, and composed in the
  // picture's own bitmap with a clear at every start and tiling.
  const TGIFPaintOptions roads[] = {kViewerPaintOptions & ~paThreaded,
                                    paTransparent | paAnimate | paRepeat | paClearOnStart | paTile};
  for (TGIFPaintOptions options : roads) {
    render_player::Options play;
    play.paintOptions = options;
    play.passes = 2;
    try {
      render_player::Play(image, play, [](const render_player::PaintedFrame&) {});
    } catch (const Exception&) {
    }
  }
  return 0;
}

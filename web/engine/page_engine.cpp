// The engine of a presentation's web page: the viewer's GIF reader and
// painter, played through the offline player onto a canvas of the logical
// screen's size on the page's clock. The page calls pellux_page_load with
// the GIF, then pellux_page_play, which runs the animation for as long as
// it lasts, handing each painted frame to the page's pellux_page_frame.
#include <emscripten.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "gif/gif_image.h"
#include "gif/gif_unit_startup.h"
#include "platform/core/shared_bytes.h"
#include "tools/lib/render_player.h"
#include "web/engine/page_clock.h"

// The page's side (page_engine_library.js).
extern "C" {
void pellux_page_frame(int sequence, int frameIndex, int waitMs, double timeMs, double dueMs, const uint8_t* rgba,
                       int width, int height);
void pellux_page_error(const char* message);
}

namespace pellux {

namespace {
std::unique_ptr<TGIFImage> picture;
std::vector<uint8_t> rgba;

double realMs() { return emscripten_get_now(); }
void sleepMs(double ms) { emscripten_sleep(unsigned(std::ceil(ms))); }

void reportError(const std::exception& e) { pellux_page_error(e.what()); }
}  // namespace

}  // namespace pellux

using namespace pellux;

// Reads the GIF; returns its number of frames, or -1 (reported) when the
// picture cannot be shown.
extern "C" EMSCRIPTEN_KEEPALIVE int pellux_page_load(const uint8_t* gif, int size) {
  try {
    InitializeGIFUnit();
    // Shared: the compact frames refer into these bytes rather than copy them.
    TSharedBytesStream stream(SharedHeapBytes(std::vector<uint8_t>(gif, gif + std::max(size, 0))));
    auto image = std::make_unique<TGIFImage>();
    // As in the viewer: only shown, so frames stay encoded until drawn,
    // which keeps a large picture within a phone's memory.
    image->CompactFrames = true;
    image->LoadFromStream(stream);
    render_player::CheckRenderable(*image);
    picture = std::move(image);
    return picture->Frames().Count();
  } catch (const std::exception& e) {
    reportError(e);
    return -1;
  }
}

extern "C" EMSCRIPTEN_KEEPALIVE int pellux_page_width() { return picture ? picture->GetWidth() : 0; }
extern "C" EMSCRIPTEN_KEEPALIVE int pellux_page_height() { return picture ? picture->GetHeight() : 0; }

// Plays the loaded picture as the viewer does: for ever when it loops for
// ever, else for its passes, the last frame staying. Returns the number of
// painted frames, or -1 (reported) on failure. Each frame reaches the
// page `leadMs` before it is due.
extern "C" EMSCRIPTEN_KEEPALIVE int pellux_page_play(uint32_t background, double leadMs) {
  if (!picture) return -1;
  try {
    TPageClock clock(&realMs, &sleepMs, leadMs);
    render_player::Options options;
    options.background = background;
    options.passes = INT_MAX - 1;  // the picture's own loop count decides
    options.clock = &clock;
    return render_player::Play(*picture, options, [&clock](const render_player::PaintedFrame& frame) {
      const size_t count = size_t(frame.width) * size_t(frame.height);
      rgba.resize(count * 4);
      for (size_t i = 0; i < count; ++i) {
        const uint32_t pixel = frame.pixels[i];
        rgba[i * 4 + 0] = uint8_t(pixel >> 16);
        rgba[i * 4 + 1] = uint8_t(pixel >> 8);
        rgba[i * 4 + 2] = uint8_t(pixel);
        rgba[i * 4 + 3] = 255;
      }
      pellux_page_frame(frame.sequence, frame.frameIndex, int(frame.waitMs), double(clock.NowMs()),
                        clock.DueRealMs(), rgba.data(), frame.width, frame.height);
    });
  } catch (const std::exception& e) {
    reportError(e);
    return -1;
  }
}

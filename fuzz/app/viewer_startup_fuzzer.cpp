// The viewer's own road on arbitrary bytes: a copy of the viewer carrying
// them, its start-up, the window shown (the first paint), a few animation
// steps on virtual time, then a key that closes it. No crash, no exception
// escaping into the event loop, no hang, no file left behind.
//
// Input ending in the payload trailer's magic is appended to the copy as
// it is (the directory walk sees it); any other input is the copy's one
// GIF section.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/viewer_form.h"
#include "fuzz/app/scratch_folder.h"
#include "gif/gif_image.h"
#include "gif/gif_painter.h"
#include "gif/gif_unit_startup.h"
#include "platform/core/errors.h"
#include "platform/headless/headless_backend.h"
#include "platform/sound/sdl/sdl_sound.h"
#include "platform/threads/gui_queue.h"
#include "platform/threads/thread.h"
#include "platform/threads/virtual_clock.h"
#include "platform/ui/application.h"
#include "tools/lib/payload_writer.h"

using namespace pellux;

namespace {

// Pictures whose pixels or screen would pass these only cost time and
// memory here; the reader's own harness covers its budget.
constexpr int64_t kPixelBudget = int64_t{1} << 16;
constexpr int64_t kMaxScreenPixels = int64_t{1} << 16;
// A small screen: the window cannot grow past it, so every paint stays
// cheap, and larger pictures take the stretched and the cut-off roads.
const TRect kWorkArea = Rect(0, 0, 168, 132);
// Frames painted before the key closes the window.
constexpr int kAnimationSteps = 4;
// Real time a painter gets to paint them; the waits between frames take no
// time on the virtual clock.
constexpr int64_t kPaintTimeoutMs = 5000;

struct TSession {
  explicit TSession(const std::string& scratch) : root(scratch) {
    platform_sound::UseOfflineOutput();
    InitializeGIFUnit();
    SetGIFMessagePump([] { Application().ProcessMessages(); });
  }
  std::string root;
  TVirtualClock clock;  // free running: every delay passes at once
  TScopedClock useClock{clock};
};

TSession& session() {
  static TFuzzScratchFolder scratch;  // removed when the process ends
  static TSession* s = new TSession(scratch.Path());  // lives to the end of the process
  return *s;
}

bool emptyFolder(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_empty(path, error) && !error;
}

bool endsWithTrailerMagic(const uint8_t* data, size_t size) {
  return size >= 6 && data[size - 6] == 0x88 && data[size - 5] == 0x32;
}

// The bytes the viewer will read as its picture, when they are one.
std::vector<uint8_t> pictureBytes(const uint8_t* data, size_t size) {
  if (endsWithTrailerMagic(data, size)) return {};  // the reader sees them only through the directory
  return std::vector<uint8_t>(data, data + size);
}

// A picture the fuzzer's memory limit cannot hold is passed over.
bool withinBudget(const std::vector<uint8_t>& picture) {
  if (picture.empty()) return true;
  TMemoryStream stream;
  stream.WriteBuffer(picture.data(), static_cast<int64_t>(picture.size()));
  stream.SetPosition(0);
  TGIFImage probe;
  probe.PixelBudget = kPixelBudget;
  try {
    probe.LoadFromStream(stream);
  } catch (const EOutOfMemory&) {
    return false;
  } catch (const Exception&) {
  }
  return int64_t(probe.GetWidth()) * probe.GetHeight() <= kMaxScreenPixels;
}

std::vector<uint8_t> viewerCopy(const uint8_t* data, size_t size) {
  std::vector<uint8_t> copy(256, 0x7F);  // stands in for the executable
  if (endsWithTrailerMagic(data, size)) {
    copy.insert(copy.end(), data, data + size);
  } else {
    std::vector<uint8_t> payload =
        BuildPayload({TPayloadSectionData{1, std::vector<uint8_t>(data, data + size)}}, copy.size());
    copy.insert(copy.end(), payload.begin(), payload.end());
  }
  return copy;
}

TPelluxViewer::TFileOpener fileOf(const std::vector<uint8_t>& bytes) {
  return [&bytes] {
    auto stream = std::make_unique<TMemoryStream>();
    stream->WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    stream->SetPosition(0);
    return std::unique_ptr<TStream>(std::move(stream));
  };
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TSession& s = session();
  if (!withinBudget(pictureBytes(data, size))) return -1;
  const std::vector<uint8_t> copy = viewerCopy(data, size);
  Headless().workArea = kWorkArea;
  {
    std::unique_ptr<TPelluxViewer> viewer = TPelluxViewer::Create(fileOf(copy));
    int painted = 0;
    if (TGIFImage* picture = viewer->Picture()) {
      // Events are copied into each painter, so this goes in before the
      // first paint; the viewer's own frame handler stays.
      picture->OnAfterFrame = [&painted](TGIFPainter* painter) {
        if (++painted >= kAnimationSteps) painter->Stop();
      };
    }
    viewer->Show();  // activation and the first paint
    if (TGIFImage* picture = viewer->Picture())
      TGuiThreadQueue::WaitUntil([picture] { return picture->LivePainters.Count() == 0; }, kPaintTimeoutMs);
    viewer->HandleKeyPress('q');
    viewer.reset();  // the window's clean-up: painters, sounds, files
  }
  WaitForThreadObjectsFreed(kPaintTimeoutMs);
  ResetHeadless();
  if (!emptyFolder(s.root)) {
    std::fprintf(stderr, "files left behind in %s\n", s.root.c_str());
    abort();
  }
  return 0;
}

#include "gif/gif_unit_startup.h"

#include <atomic>
#include <map>
#include <mutex>

#include "gif/gif_image.h"
#include "gif/gif_strings.h"
#include "platform/gdi/raster.h"
#include "platform/threads/gui_queue.h"

namespace pellux {

namespace {
std::atomic<bool> lowColorDisplay{false};
std::atomic<unsigned> gifClipboardFormat{0};

struct ClipboardFormats {
  std::mutex lock;
  std::map<std::string, unsigned> byName;
  // Only grows, and names are never removed, so a number is not reused for another name.
  unsigned next = 0xC000;
};
ClipboardFormats& clipboardFormats() {
  static ClipboardFormats formats;
  return formats;
}

std::mutex pumpLock;
std::function<void()>& messagePump() {
  static std::function<void()> pump;
  return pump;
}

bool readLowColorDisplay() {
  HDC screen = GetDC(nullptr);
  if (!screen) return false;
  bool low = false;
  try {
    // Depth is bits times planes: 1 bit on 4 planes counts as 4 and is low, 32 on one plane is
    // not.
    low = GetDeviceCaps(screen, capBitsPerPixel) * GetDeviceCaps(screen, capPlanes) <= 8;
  } catch (...) {
    ReleaseDC(nullptr, screen);
    throw;
  }
  ReleaseDC(nullptr, screen);
  return low;
}
}  // namespace

void InitializeGIFUnit() {
  TPictureFormats::Register("GIF", gif_strings::sGIFImage, [] { return std::make_unique<TGIFImage>(); });
  gifClipboardFormat = RegisterClipboardFormat(gif_strings::sGIFImage);
  lowColorDisplay = readLowColorDisplay();
  // The keep-alive thread object of the original has no reason here: the
  // GUI-thread request queue exists for the whole run without one.
}

void FinalizeGIFUnit() {
  // The extension class registries are process-wide tables released at exit.
  TPictureFormats::Unregister("GIF");
  // Clears only the cached number; the name stays registered, so a later InitializeGIFUnit gets
  // the same one.
  gifClipboardFormat = 0;
}

bool LowColorDisplay() { return lowColorDisplay.load(); }

unsigned RegisterClipboardFormat(const std::string& name) {
  if (name.empty()) return 0;
  ClipboardFormats& formats = clipboardFormats();
  std::lock_guard guard(formats.lock);
  // emplace leaves an existing entry alone, so a repeated name returns its old number and uses up
  // no new one.
  auto [it, added] = formats.byName.emplace(name, formats.next);
  if (added) ++formats.next;
  return it->second;
}

std::string ClipboardFormatName(unsigned format) {
  ClipboardFormats& formats = clipboardFormats();
  std::lock_guard guard(formats.lock);
  for (const auto& [name, number] : formats.byName)
    if (number == format) return name;
  return {};
}

unsigned GIFClipboardFormat() { return gifClipboardFormat.load(); }

void SetGIFMessagePump(std::function<void()> pump) {
  std::lock_guard guard(pumpLock);
  messagePump() = std::move(pump);
}

void PumpGIFMessages() {
  TGuiThreadQueue::Service();
  std::function<void()> pump;
  {
    std::lock_guard guard(pumpLock);
    pump = messagePump();
  }
  if (pump) pump();
}

}  // namespace pellux

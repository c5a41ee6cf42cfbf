#include "platform/fltk/fltk_canvas_display.h"

#include <bit>
#include <vector>

#include <FL/Fl.H>
#include <FL/x.H>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

namespace pellux {

namespace {

// Our words are 0x00RRGGBB in host order: the visual must be true colour,
// 24 bits stored in 32-bit pixels with those masks, and the server must
// take images in our byte order.
bool visualTakesOurWords() {
  static const bool takes = [] {
    fl_open_display();
    const XVisualInfo* v = fl_visual;
    if (!v || v->c_class != TrueColor || v->depth != 24) return false;
    if (v->red_mask != 0xFF0000 || v->green_mask != 0xFF00 || v->blue_mask != 0xFF) return false;
    if (std::endian::native != std::endian::little || ImageByteOrder(fl_display) != LSBFirst) return false;
    int count = 0;
    XPixmapFormatValues* formats = XListPixmapFormats(fl_display, &count);
    bool thirtyTwo = false;
    for (int i = 0; i < count; ++i)
      if (formats[i].depth == 24) thirtyTwo = formats[i].bits_per_pixel == 32;
    if (formats) XFree(formats);
    return thirtyTwo;
  }();
  return takes;
}

// A GC of our own: FLTK's carries the clip of its current drawing, and a
// shown area must reach the screen whole.
GC plainGc() {
  static GC gc = nullptr;
  if (!gc) {
    XGCValues values{};
    values.graphics_exposures = False;
    gc = XCreateGC(fl_display, RootWindow(fl_display, fl_screen), GCGraphicsExposures, &values);
  }
  return gc;
}

int attachError = 0;
int trapAttachError(Display*, XErrorEvent* event) {
  attachError = event->error_code;
  return 0;
}

class SharedPixelStore : public PixelStore {
public:
  SharedPixelStore() = default;
  ~SharedPixelStore() override {
    std::erase(live(), this);
    if (attached_) {
      XShmDetach(fl_display, &segment_);
      XSync(fl_display, False);
    }
    if (segment_.shmaddr) shmdt(segment_.shmaddr);
    if (image_) {
      image_->data = nullptr;
      XDestroyImage(image_);
    }
  }
  SharedPixelStore(const SharedPixelStore&) = delete;
  SharedPixelStore& operator=(const SharedPixelStore&) = delete;

  // False when the server takes no segment of ours; the store is then unusable.
  bool Open(int width, int height) {
    // The image keeps a pointer to the segment description: it lives here.
    image_ = XShmCreateImage(fl_display, fl_visual->visual, 24, ZPixmap, nullptr, &segment_,
                             static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (!image_ || image_->bytes_per_line != width * 4 || image_->bits_per_pixel != 32) return false;
    segment_.shmid = shmget(IPC_PRIVATE, size_t(width) * size_t(height) * 4, IPC_CREAT | 0600);
    if (segment_.shmid < 0) return false;
    void* address = shmat(segment_.shmid, nullptr, 0);
    if (address == reinterpret_cast<void*>(-1)) {
      shmctl(segment_.shmid, IPC_RMID, nullptr);
      return false;
    }
    segment_.shmaddr = image_->data = static_cast<char*>(address);
    segment_.readOnly = True;
    // A server on another machine refuses the segment; the error comes
    // back asynchronously, so wait for it here.
    XSync(fl_display, False);
    attachError = 0;
    XErrorHandler previous = XSetErrorHandler(trapAttachError);
    attached_ = XShmAttach(fl_display, &segment_) != 0;
    XSync(fl_display, False);
    XSetErrorHandler(previous);
    if (attachError) attached_ = false;
    // Gone with the last detach: nothing is left behind if we end abruptly.
    shmctl(segment_.shmid, IPC_RMID, nullptr);
    if (attached_) live().push_back(this);
    return attached_;
  }

  uint32_t* Pixels() override { return reinterpret_cast<uint32_t*>(segment_.shmaddr); }

  void Put(const TRect& area, int x, int y) {
    XShmPutImage(fl_display, fl_window, plainGc(), image_, area.Left, area.Top, x + area.Left, y + area.Top,
                 static_cast<unsigned>(area.Width()), static_cast<unsigned>(area.Height()), False);
    // The next frame is drawn into the same memory: the server must have
    // copied this one first.
    XSync(fl_display, False);
  }

  // Stores live in the GUI thread only.
  static std::vector<SharedPixelStore*>& live() {
    static std::vector<SharedPixelStore*> stores;
    return stores;
  }
  static SharedPixelStore* Holding(const uint32_t* pixels) {
    for (SharedPixelStore* store : live())
      if (store->Pixels() == pixels) return store;
    return nullptr;
  }

private:
  XImage* image_ = nullptr;
  XShmSegmentInfo segment_{};
  bool attached_ = false;
};

}  // namespace

std::unique_ptr<PixelStore> CreateSharedPixelStore(int width, int height) {
  if (width <= 0 || height <= 0 || !visualTakesOurWords() || !XShmQueryExtension(fl_display)) return nullptr;
  auto store = std::make_unique<SharedPixelStore>();
  if (!store->Open(width, height)) return nullptr;
  return store;
}

bool ShowCanvasArea(const uint32_t* pixels, int width, const TRect& area, int x, int y) {
  if (!visualTakesOurWords()) return false;
  if (SharedPixelStore* store = SharedPixelStore::Holding(pixels)) {
    store->Put(area, x, y);
    return true;
  }
  // Not shared: the same words through the connection, still one request
  // (the request size limit of big requests holds a whole window).
  XImage image{};
  image.width = width;
  image.height = area.Bottom;
  image.format = ZPixmap;
  image.data = reinterpret_cast<char*>(const_cast<uint32_t*>(pixels));
  image.byte_order = LSBFirst;
  image.bitmap_unit = 32;
  image.bitmap_bit_order = LSBFirst;
  image.bitmap_pad = 32;
  image.depth = 24;
  image.bytes_per_line = width * 4;
  image.bits_per_pixel = 32;
  image.red_mask = 0xFF0000;
  image.green_mask = 0xFF00;
  image.blue_mask = 0xFF;
  if (!XInitImage(&image)) return false;
  XPutImage(fl_display, fl_window, plainGc(), &image, area.Left, area.Top, x + area.Left, y + area.Top,
            static_cast<unsigned>(area.Width()), static_cast<unsigned>(area.Height()));
  return true;
}

}  // namespace pellux

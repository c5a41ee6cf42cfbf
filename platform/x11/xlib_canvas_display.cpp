#include "platform/x11/xlib_canvas_display.h"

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

// A GC of our own on `display`: FLTK's carries the clip of its current
// drawing, and a shown area must reach the screen whole.
GC makePlainGc(Display* display) {
  XGCValues values{};
  values.graphics_exposures = False;
  return XCreateGC(display, RootWindow(display, fl_screen), GCGraphicsExposures, &values);
}

GC plainGc() {
  static GC gc = makePlainGc(fl_display);
  return gc;
}

// Shared-memory areas are put through a connection of their own: the round
// trip that tells the server has read the memory answers there, so the
// event loop's connection carries nothing and its sleeping thread is not
// woken for the reply. Requests on it stay in order among themselves, so
// areas reach the window in the order shown. Null when it cannot be
// opened: the toolkit's connection serves.
class TShowConnection {
public:
  static TShowConnection& Get() {
    static TShowConnection connection;
    return connection;
  }
  // Left open: it ends with the process. Closing it at exit would talk to
  // a server that may be gone, and a lost connection ends the program from
  // inside the exit already under way.
  Display* display() const { return display_ ? display_ : fl_display; }
  GC gc() const { return display_ ? gc_ : plainGc(); }
  // Requests on two connections keep no order between them: the window
  // must have been made on the server before this one draws on it.
  void Know(Window window) {
    if (!display_ || window == known_) return;
    XSync(fl_display, False);
    known_ = window;
  }

private:
  TShowConnection() : display_(XOpenDisplay(DisplayString(fl_display))) {
    if (display_) gc_ = makePlainGc(display_);
  }
  Display* display_;
  GC gc_ = nullptr;
  Window known_ = 0;
};

// Our words as an image the client library sends through the connection.
bool describeWords(XImage& image, uint32_t* pixels, int width, int height) {
  image = XImage{};
  image.width = width;
  image.height = height;
  image.format = ZPixmap;
  image.data = reinterpret_cast<char*>(pixels);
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
  return XInitImage(&image) != 0;
}

// An area up to this size goes through the connection in one request, which
// the client library does not cut and the server carries out whole; the
// words are copied as it is sent, so no round trip has to wait for the
// server before the canvas is drawn on again. Larger areas are read by the
// server from shared memory.
constexpr size_t kSentAreaBytes = 64 * 1024;

int attachError = 0;
int trapAttachError(Display*, XErrorEvent* event) {
  attachError = event->error_code;
  return 0;
}

// A canvas store the display shows from; stores live in the GUI thread.
class TDisplayPixelStore : public TPixelStore {
public:
  TDisplayPixelStore() { live().push_back(this); }
  ~TDisplayPixelStore() override { std::erase(live(), this); }
  TDisplayPixelStore(const TDisplayPixelStore&) = delete;
  TDisplayPixelStore& operator=(const TDisplayPixelStore&) = delete;

  // Puts `area` at (x, y) of `window`, whole.
  virtual void Put(const TRect& area, int x, int y, Window window) = 0;

  static TDisplayPixelStore* Holding(const uint32_t* pixels) {
    for (TDisplayPixelStore* store : live())
      if (store->Pixels() == pixels) return store;
    return nullptr;
  }

private:
  static std::vector<TDisplayPixelStore*>& live() {
    static std::vector<TDisplayPixelStore*> stores;
    return stores;
  }
};

class TSharedPixelStore : public TDisplayPixelStore {
public:
  TSharedPixelStore() = default;
  ~TSharedPixelStore() override {
    if (attached_) {
      XShmDetach(connection_.display(), &segment_);
      XSync(connection_.display(), False);
    }
    if (segment_.shmaddr) shmdt(segment_.shmaddr);
    if (image_) {
      image_->data = nullptr;
      XDestroyImage(image_);
    }
  }

  // False when the server takes no segment of ours; the store is then unusable.
  bool Open(int width, int height) {
    width_ = width, height_ = height;
    Display* display = connection_.display();
    // The image keeps a pointer to the segment description: it lives here.
    image_ = XShmCreateImage(display, fl_visual->visual, 24, ZPixmap, nullptr, &segment_,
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
    XSync(display, False);
    attachError = 0;
    XErrorHandler previous = XSetErrorHandler(trapAttachError);
    attached_ = XShmAttach(display, &segment_) != 0;
    XSync(display, False);
    XSetErrorHandler(previous);
    if (attachError) attached_ = false;
    // Gone with the last detach: nothing is left behind if we end abruptly.
    shmctl(segment_.shmid, IPC_RMID, nullptr);
    return attached_;
  }

  uint32_t* Pixels() override { return reinterpret_cast<uint32_t*>(segment_.shmaddr); }

  void Put(const TRect& area, int x, int y, Window window) override {
    const unsigned w = unsigned(area.Width()), h = unsigned(area.Height());
    Display* display = connection_.display();
    connection_.Know(window);
    XImage sent;
    if (size_t(w) * h * 4 <= kSentAreaBytes && describeWords(sent, Pixels(), width_, height_)) {
      XPutImage(display, window, connection_.gc(), &sent, area.Left, area.Top, x + area.Left, y + area.Top, w, h);
      XFlush(display);
      return;
    }
    XShmPutImage(display, window, connection_.gc(), image_, area.Left, area.Top, x + area.Left, y + area.Top, w,
                 h, False);
    // The next frame is drawn into the same memory: the server must have
    // copied this one first.
    XSync(display, False);
  }

private:
  TShowConnection& connection_ = TShowConnection::Get();
  int width_ = 0, height_ = 0;
  XImage* image_ = nullptr;
  XShmSegmentInfo segment_{};
  bool attached_ = false;
};

// Where memory cannot be shared: the pixels stay with us, a large area goes
// to a pixmap of the server's first (the client library cuts large images
// into several requests) and from there to the window in one copy.
class TPixmapPixelStore : public TDisplayPixelStore {
public:
  TPixmapPixelStore(int width, int height)
      : width_(width), height_(height), pixels_(size_t(width) * size_t(height)) {}
  ~TPixmapPixelStore() override {
    if (pixmap_) XFreePixmap(fl_display, pixmap_);
  }

  uint32_t* Pixels() override { return pixels_.data(); }

  void Put(const TRect& area, int x, int y, Window window) override {
    XImage image;
    if (!describeWords(image, pixels_.data(), width_, height_)) return;
    const unsigned w = unsigned(area.Width()), h = unsigned(area.Height());
    if (size_t(w) * h * 4 <= kSentAreaBytes) {
      XPutImage(fl_display, window, plainGc(), &image, area.Left, area.Top, x + area.Left, y + area.Top, w, h);
      return;
    }
    if (!pixmap_)
      pixmap_ = XCreatePixmap(fl_display, RootWindow(fl_display, fl_screen), unsigned(width_), unsigned(height_), 24);
    XPutImage(fl_display, pixmap_, plainGc(), &image, area.Left, area.Top, area.Left, area.Top, w, h);
    XCopyArea(fl_display, pixmap_, window, plainGc(), area.Left, area.Top, w, h, x + area.Left, y + area.Top);
  }

private:
  int width_, height_;
  std::vector<uint32_t> pixels_;
  Pixmap pixmap_ = 0;
};

}  // namespace

void PrepareCanvasDisplay() {
  if (visualTakesOurWords() && XShmQueryExtension(fl_display)) TShowConnection::Get();
}

std::unique_ptr<TPixelStore> CreateDisplayPixelStore(int width, int height) {
  if (width <= 0 || height <= 0 || !visualTakesOurWords()) return nullptr;
  if (XShmQueryExtension(fl_display)) {
    auto shared = std::make_unique<TSharedPixelStore>();
    if (shared->Open(width, height)) return shared;
  }
  return std::make_unique<TPixmapPixelStore>(width, height);
}

bool CanShowCanvasDirectly(const uint32_t* pixels) { return TDisplayPixelStore::Holding(pixels) != nullptr; }

bool ShowCanvasArea(const uint32_t* pixels, const TRect& area, int x, int y, unsigned long window) {
  TDisplayPixelStore* store = TDisplayPixelStore::Holding(pixels);
  if (!store) return false;
  store->Put(area, x, y, Window(window));
  return true;
}

}  // namespace pellux

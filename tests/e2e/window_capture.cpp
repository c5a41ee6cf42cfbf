// Takes quick successive captures of a rectangle of a window and writes
// each one that differs from the capture before it as raw RGB bytes to
// standard output (the number taken goes to standard error), for the
// end-to-end tests that look for frames shown half drawn.
// Usage: window_capture WINDOW X Y WIDTH HEIGHT COUNT PAUSE_US
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

int lastError = 0;
int recordError(Display*, XErrorEvent* event) {
  lastError = event->error_code;
  return 0;
}

void toRgb(const XImage& image, std::vector<unsigned char>& out) {
  out.clear();
  if (image.bits_per_pixel == 32 && image.byte_order == LSBFirst && image.red_mask == 0xFF0000 &&
      image.green_mask == 0xFF00 && image.blue_mask == 0xFF) {
    for (int y = 0; y < image.height; ++y) {
      const unsigned char* row = reinterpret_cast<const unsigned char*>(image.data) + size_t(y) * image.bytes_per_line;
      for (int x = 0; x < image.width; ++x) {
        out.push_back(row[x * 4 + 2]);
        out.push_back(row[x * 4 + 1]);
        out.push_back(row[x * 4]);
      }
    }
    return;
  }
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      unsigned long p = XGetPixel(const_cast<XImage*>(&image), x, y);
      out.push_back(static_cast<unsigned char>((p & image.red_mask) >> 16));
      out.push_back(static_cast<unsigned char>((p & image.green_mask) >> 8));
      out.push_back(static_cast<unsigned char>(p & image.blue_mask));
    }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 8) {
    std::fprintf(stderr, "usage: window_capture WINDOW X Y WIDTH HEIGHT COUNT PAUSE_US\n");
    return 2;
  }
  const Window window = std::strtoul(argv[1], nullptr, 0);
  const int x = std::atoi(argv[2]), y = std::atoi(argv[3]);
  const int width = std::atoi(argv[4]), height = std::atoi(argv[5]);
  const int count = std::atoi(argv[6]);
  const useconds_t pause = static_cast<useconds_t>(std::atol(argv[7]));
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "window_capture: cannot open the display\n");
    return 1;
  }
  XSetErrorHandler(recordError);
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes) || width <= 0 || height <= 0) {
    std::fprintf(stderr, "window_capture: no such window or an empty rectangle\n");
    return 1;
  }
  std::vector<unsigned char> rgb, previous;
  auto keep = [&] {
    if (rgb != previous) fwrite(rgb.data(), 1, rgb.size(), stdout);
    previous.swap(rgb);
  };
  // Shared memory when the server offers it: a capture then takes about a
  // millisecond, so frames in flight are caught.
  XShmSegmentInfo segment{};
  XImage* shared = nullptr;
  if (XShmQueryExtension(display)) {
    shared = XShmCreateImage(display, attributes.visual, static_cast<unsigned>(attributes.depth), ZPixmap, nullptr,
                             &segment, static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (shared) {
      segment.shmid = shmget(IPC_PRIVATE, size_t(shared->bytes_per_line) * size_t(height), IPC_CREAT | 0600);
      segment.shmaddr = shared->data = static_cast<char*>(shmat(segment.shmid, nullptr, 0));
      segment.readOnly = False;
      lastError = 0;
      const bool attached = XShmAttach(display, &segment) && (XSync(display, False), lastError == 0);
      shmctl(segment.shmid, IPC_RMID, nullptr);
      if (!attached) {
        shmdt(segment.shmaddr);
        shared->data = nullptr;  // the segment's, already gone
        XDestroyImage(shared);
        shared = nullptr;
      }
    }
  }
  for (int i = 0; i < count; ++i) {
    lastError = 0;
    if (shared) {
      if (!XShmGetImage(display, window, shared, x, y, AllPlanes) || lastError) return 1;
      toRgb(*shared, rgb);
    } else {
      XImage* image = XGetImage(display, window, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height),
                                AllPlanes, ZPixmap);
      if (!image) return 1;
      toRgb(*image, rgb);
      XDestroyImage(image);
    }
    keep();
    if (pause) usleep(pause);
  }
  std::fflush(stdout);
  std::fprintf(stderr, "captures %d\n", count);
  if (shared) {
    XShmDetach(display, &segment);
    shmdt(segment.shmaddr);
    shared->data = nullptr;  // the segment's, already gone
    XDestroyImage(shared);
  }
  XCloseDisplay(display);
  return 0;
}

// Reports when a window stops being shown: prints "ready" once it listens,
// then the CLOCK_MONOTONIC time in nanoseconds at which the server unmapped
// or destroyed the window. End-to-end tests compare it with the moment the
// program that owned the window has exited. With --close it first asks the
// window to close as a window manager's close button does (WM_DELETE_WINDOW),
// for displays without a window manager.
#include <X11/Xlib.h>

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  const bool close = argc == 3 && std::strcmp(argv[1], "--close") == 0;
  if (argc != 2 && !close) {
    std::fprintf(stderr, "usage: window-watch [--close] WINDOW-ID\n");
    return 2;
  }
  const char* id = argv[argc - 1];
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "window-watch: cannot open the display\n");
    return 2;
  }
  const Window window = std::strtoul(id, nullptr, 0);
  XSelectInput(display, window, StructureNotifyMask);
  XWindowAttributes attributes;
  // A round trip: the selection is in place before anyone hears "ready".
  if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable) {
    std::fprintf(stderr, "window-watch: window %s is not shown\n", id);
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  if (close) {
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = window;
    request.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    request.xclient.format = 32;
    request.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    request.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &request);
    XFlush(display);
  }
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    if ((event.type == UnmapNotify && event.xunmap.window == window) ||
        (event.type == DestroyNotify && event.xdestroywindow.window == window)) {
      timespec now;
      clock_gettime(CLOCK_MONOTONIC, &now);
      std::printf("%lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
      return 0;
    }
  }
}

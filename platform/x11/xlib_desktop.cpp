#include "platform/x11/xlib_desktop.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <sys/utsname.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/application.h"

namespace pellux {

namespace {

Atom atom(const char* name) { return XInternAtom(fl_display, name, False); }

// A property of 32-bit items (Xlib hands them out as longs).
std::vector<long> cardinals(Window window, Atom property, Atom type, long maxItems) {
  Atom actualType = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<long> values;
  if (XGetWindowProperty(fl_display, window, property, 0, maxItems, False, type, &actualType, &format, &count, &after,
                         &data) == Success &&
      data) {
    if (actualType == type && format == 32) {
      const long* items = reinterpret_cast<const long*>(data);
      values.assign(items, items + count);
    }
    XFree(data);
  }
  return values;
}

Window rootWindow() { return RootWindow(fl_display, fl_screen); }

// The EWMH check window is valid when it names itself.
bool supportingWindowCheck() {
  const Atom check = atom("_NET_SUPPORTING_WM_CHECK");
  std::vector<long> onRoot = cardinals(rootWindow(), check, XA_WINDOW, 1);
  if (onRoot.empty() || onRoot[0] == 0) return false;
  // The check window may be gone with its window manager: ignore the error.
  XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  std::vector<long> onChild = cardinals(static_cast<Window>(onRoot[0]), check, XA_WINDOW, 1);
  XSync(fl_display, False);
  XSetErrorHandler(previous);
  return !onChild.empty() && onChild[0] == onRoot[0];
}

// Motif window-manager hints (the layout every window manager reads).
constexpr long kMotifFunctions = 1 << 0, kMotifDecorations = 1 << 1;
constexpr long kMotifMove = 1 << 2, kMotifClose = 1 << 5;
constexpr long kMotifBorder = 1 << 1, kMotifTitle = 1 << 3, kMotifMenu = 1 << 4;

void setMoveAndCloseOnly(Window window) {
  const long hints[5] = {kMotifFunctions | kMotifDecorations, kMotifMove | kMotifClose,
                         kMotifBorder | kMotifTitle | kMotifMenu, 0, 0};
  const Atom motif = atom("_MOTIF_WM_HINTS");
  XChangeProperty(fl_display, window, motif, motif, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(hints),
                  5);
}

void setIdentity(Window window, const TProgramIdentity& identity) {
  if (!identity.Name.empty() || !identity.ClassName.empty()) {
    std::string name = identity.Name, className = identity.ClassName;
    XClassHint hint;
    hint.res_name = name.data();
    hint.res_class = className.data();
    XSetClassHint(fl_display, window, &hint);
  }
  // _NET_WM_PID goes with WM_CLIENT_MACHINE: a pid means nothing elsewhere.
  utsname host{};
  if (uname(&host) == 0) {
    char* machine = host.nodename;
    XTextProperty text;
    if (XStringListToTextProperty(&machine, 1, &text)) {
      XSetWMClientMachine(fl_display, window, &text);
      XFree(text.value);
    }
  }
  const long pid = getpid();
  XChangeProperty(fl_display, window, atom("_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&pid), 1);
  std::vector<long> icons;
  for (const TIconImage& icon : identity.Icons) {
    if (icon.Width <= 0 || icon.Height <= 0 ||
        icon.Argb.size() != static_cast<size_t>(icon.Width) * static_cast<size_t>(icon.Height))
      continue;
    icons.push_back(icon.Width);
    icons.push_back(icon.Height);
    icons.insert(icons.end(), icon.Argb.begin(), icon.Argb.end());
  }
  if (!icons.empty())
    XChangeProperty(fl_display, window, atom("_NET_WM_ICON"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(icons.data()), static_cast<int>(icons.size()));
}

}  // namespace

void ShowWithIdentity(Fl_Window& window, const TProgramIdentity& identity) {
  if (window.shown()) {
    window.show();
    OfferOnlyMoveAndClose(window);
    return;
  }
  fl_open_display();
  // The toolkit creates and maps the window in one step. Holding the server
  // until the properties are set means a window manager reads them at its
  // first look; nothing in between waits for another client.
  XGrabServer(fl_display);
  window.show();
  if (Window xid = fl_xid(&window)) {
    setIdentity(xid, identity);
    setMoveAndCloseOnly(xid);
  }
  XUngrabServer(fl_display);
  XFlush(fl_display);
}

void ShowOnDesktop(Fl_Window& window) {
  ShowWithIdentity(window, Application().Identity());
  FocusWithoutWindowManager(window);
}

void FocusWithoutWindowManager(const Fl_Window& window) {
  if (!WindowManagerRunning()) TakeInputFocus(window);
}

namespace {
constexpr double kFramePollSeconds = 0.01;
constexpr int kFramePolls = 100;
}  // namespace

TFramePlacement::TFramePlacement(Fl_Window& window, std::function<void(const TFrameExtents&)> place)
    : window_(window), place_(std::move(place)), attemptsLeft_(kFramePolls) {
  if (WindowManagerReportsFrames()) Fl::add_timeout(kFramePollSeconds, poll, this);
}

TFramePlacement::~TFramePlacement() { Fl::remove_timeout(poll, this); }

void TFramePlacement::poll(void* data) {
  auto* self = static_cast<TFramePlacement*>(data);
  if (!self->window_.shown() || --self->attemptsLeft_ < 0) return;
  std::optional<TFrameExtents> frame = ReportedFrameExtents(self->window_);
  if (!frame) {
    Fl::repeat_timeout(kFramePollSeconds, poll, data);
    return;
  }
  self->place_(*frame);
}

void OfferOnlyMoveAndClose(const Fl_Window& window) {
  if (Window xid = fl_xid(&window)) setMoveAndCloseOnly(xid);
}

bool WindowManagerRunning() {
  fl_open_display();
  const std::string selection = "WM_S" + std::to_string(fl_screen);
  return XGetSelectionOwner(fl_display, atom(selection.c_str())) != None || supportingWindowCheck();
}

namespace {
bool windowManagerSupports(const char* name) {
  if (!WindowManagerRunning()) return false;
  const Atom wanted = atom(name);
  for (long supported : cardinals(rootWindow(), atom("_NET_SUPPORTED"), XA_ATOM, 4096))
    if (static_cast<Atom>(supported) == wanted) return true;
  return false;
}

std::optional<TFrameExtents> frameExtentsOf(Window xid) {
  std::vector<long> sides = cardinals(xid, atom("_NET_FRAME_EXTENTS"), XA_CARDINAL, 4);
  if (sides.size() != 4) return std::nullopt;
  for (long side : sides)
    if (side < 0 || side > 4096) return std::nullopt;
  return TFrameExtents{static_cast<int>(sides[0]), static_cast<int>(sides[1]), static_cast<int>(sides[2]),
                       static_cast<int>(sides[3])};
}

// An unmapped window of our own that goes with its scope.
class TProbeWindow {
public:
  TProbeWindow(int width, int height)
      : xid_(XCreateSimpleWindow(fl_display, rootWindow(), 0, 0, static_cast<unsigned>(std::max(width, 1)),
                                 static_cast<unsigned>(std::max(height, 1)), 0, 0, 0)) {}
  ~TProbeWindow() {
    XDestroyWindow(fl_display, xid_);
    XFlush(fl_display);
  }
  TProbeWindow(const TProbeWindow&) = delete;
  TProbeWindow& operator=(const TProbeWindow&) = delete;
  Window xid() const { return xid_; }

private:
  Window xid_;
};
}  // namespace

bool WindowManagerReportsFrames() { return windowManagerSupports("_NET_FRAME_EXTENTS"); }

std::optional<TFrameExtents> PredictedFrameExtents(int width, int height) {
  fl_open_display();
  if (!windowManagerSupports("_NET_REQUEST_FRAME_EXTENTS")) return std::nullopt;
  // The window manager answers from the hints it would see: a fixed size
  // and a close box only.
  TProbeWindow probe(width, height);
  XSizeHints* hints = XAllocSizeHints();
  if (!hints) return std::nullopt;
  hints->flags = PMinSize | PMaxSize;
  hints->min_width = hints->max_width = std::max(width, 1);
  hints->min_height = hints->max_height = std::max(height, 1);
  XSetWMNormalHints(fl_display, probe.xid(), hints);
  XFree(hints);
  setMoveAndCloseOnly(probe.xid());
  XSelectInput(fl_display, probe.xid(), PropertyChangeMask);
  XEvent request{};
  request.xclient.type = ClientMessage;
  request.xclient.window = probe.xid();
  request.xclient.message_type = atom("_NET_REQUEST_FRAME_EXTENTS");
  request.xclient.format = 32;
  XSendEvent(fl_display, rootWindow(), False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
  XFlush(fl_display);
  // Only the probe's own events are taken from the queue; the toolkit's stay.
  const Atom extents = atom("_NET_FRAME_EXTENTS");
  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    XEvent event;
    while (XCheckTypedWindowEvent(fl_display, probe.xid(), PropertyNotify, &event))
      if (event.xproperty.atom == extents) return frameExtentsOf(probe.xid());
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long elapsedMs = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
    if (elapsedMs >= 100) return frameExtentsOf(probe.xid());
    pollfd connection{ConnectionNumber(fl_display), POLLIN, 0};
    poll(&connection, 1, static_cast<int>(100 - elapsedMs));
    XEventsQueued(fl_display, QueuedAfterReading);
  }
}

std::optional<TFrameExtents> ReportedFrameExtents(const Fl_Window& window) {
  Window xid = fl_xid(&window);
  return xid ? frameExtentsOf(xid) : std::nullopt;
}

TRect DesktopWorkArea() {
  fl_open_display();
  // The monitor the toolkit would use (the pointer's), less what panels and
  // docks keep for themselves on the current desktop.
  int x, y, w, h;
  Fl::screen_xywh(x, y, w, h);
  const TRect monitor{x, y, x + w, y + h};
  std::vector<long> current = cardinals(rootWindow(), atom("_NET_CURRENT_DESKTOP"), XA_CARDINAL, 1);
  const long desktop = current.empty() ? 0 : current[0];
  std::vector<long> areas = cardinals(rootWindow(), atom("_NET_WORKAREA"), XA_CARDINAL, 4 * 64);
  if (desktop >= 0 && static_cast<size_t>(desktop) * 4 + 4 <= areas.size()) {
    const long* a = &areas[static_cast<size_t>(desktop) * 4];
    TRect work{static_cast<int>(std::max<long>(a[0], monitor.Left)), static_cast<int>(std::max<long>(a[1], monitor.Top)),
               static_cast<int>(std::min<long>(a[0] + a[2], monitor.Right)),
               static_cast<int>(std::min<long>(a[1] + a[3], monitor.Bottom))};
    if (work.Width() > 0 && work.Height() > 0) return work;
  }
  Fl::screen_work_area(x, y, w, h);
  return TRect{x, y, x + w, y + h};
}

void TakeInputFocus(const Fl_Window& window) {
  Window xid = fl_xid(&window);
  if (!xid) return;
  XWindowAttributes attributes;
  // Focusing a window that is not viewable is an error.
  if (!XGetWindowAttributes(fl_display, xid, &attributes) || attributes.map_state != IsViewable) return;
  XSetInputFocus(fl_display, xid, RevertToPointerRoot, CurrentTime);
  XFlush(fl_display);
}

}  // namespace pellux

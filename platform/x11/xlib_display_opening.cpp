#include "platform/x11/xlib_display_opening.h"

#include <FL/Fl.H>
#include <FL/x.H>

#include <X11/Xlib.h>
#include <fontconfig/fontconfig.h>
#include <X11/Xlocale.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/x11/xlib_canvas_display.h"
#include "platform/x11/xlib_lost_display.h"
#include "platform/x11/xlib_desktop.h"

namespace pellux {

namespace {

// The windows read keys and never edit text, so no input method is wanted:
// with a name that no input method server registers, opening one fails at
// once instead of parsing the locale's compose tables (several
// milliseconds). Key texts come from the keyboard map as before.
constexpr const char* kLocaleModifiers = "@im=keys-only";
// What the toolkit says when it finds no input method.
constexpr const char* kNoInputMethodWarning = "XOpenIM() failed";

// Atoms that opening the display and placing the window ask for one at a
// time, each a round trip to the server: asked for together first, they
// come from the client library's cache. A name missing here costs only its
// own round trip.
constexpr const char* kAtomNames[] = {
    "WM_DELETE_WINDOW", "WM_PROTOCOLS", "_MOTIF_WM_HINTS", "TARGETS", "CLIPBOARD", "TIMESTAMP",
    "PRIMARY_TIMESTAMP", "CLIPBOARD_TIMESTAMP", "XdndAware", "XdndSelection", "XdndEnter", "XdndTypeList",
    "XdndPosition", "XdndLeave", "XdndDrop", "XdndStatus", "XdndActionCopy", "XdndFinished", "text/uri-list",
    "text/plain;charset=UTF-8", "text/plain;charset=utf-8", "text/plain", "TEXT", "COMPOUND_TEXT", "UTF8_STRING",
    "image/bmp", "image/png", "INCR", "_NET_WM_PID", "_NET_WM_NAME", "_NET_WM_ICON_NAME",
    "_NET_SUPPORTING_WM_CHECK", "_NET_WM_STATE", "_NET_WM_STATE_FULLSCREEN", "_NET_WM_FULLSCREEN_MONITORS",
    "_NET_WORKAREA", "_NET_WM_ICON", "_NET_ACTIVE_WINDOW", "_NET_CURRENT_DESKTOP", "_NET_SUPPORTED",
    "_NET_FRAME_EXTENTS", "_NET_REQUEST_FRAME_EXTENTS"};

void internAtomsAtOnce(Display* display) {
  std::vector<char*> names;
  for (const char* name : kAtomNames) names.push_back(const_cast<char*>(name));
  std::vector<Atom> atoms(names.size());
  XInternAtoms(display, names.data(), static_cast<int>(names.size()), False, atoms.data());
}

// Protocol errors are reported and the program goes on, as the toolkit
// does once it has opened the display itself.
int warnOfProtocolError(Display* display, XErrorEvent* error) {
  char code[32], request[128], text[128];
  std::snprintf(code, sizeof code, "%d", error->request_code);
  XGetErrorDatabaseText(display, "XRequest", code, code, request, sizeof request);
  XGetErrorText(display, error->error_code, text, sizeof text);
  Fl::warning("%s: %s 0x%lx", request, text, error->resourceid);
  return 0;
}

// Set on the opening thread: its fatal errors wait for the GUI thread.
thread_local bool tOpeningThread = false;

}  // namespace

TDisplayOpening* TDisplayOpening::current_ = nullptr;
TDisplayOpening* TDisplayOpening::fontsOwner_ = nullptr;

TDisplayOpening::TDisplayOpening() : toolkitFatal_(Fl::fatal), toolkitWarning_(Fl::warning) {
  // Locale state is process-wide and not safe to change beside a running
  // thread: it is set here, before the thread starts.
  std::setlocale(LC_CTYPE, "");
  XSetLocaleModifiers(kLocaleModifiers);
  XSetIOErrorHandler(EndOnLostDisplay);
  XSetErrorHandler(warnOfProtocolError);
  current_ = this;
  Fl::fatal = fatalHandler;
  Fl::warning = warningHandler;
  // Reading the font configuration needs neither the display nor the
  // toolkit: it runs beside the connecting and the first picture.
  fontsOwner_ = this;
  fonts_ = std::thread([] { FcInit(); });
  thread_ = std::thread([this] { open(); });
}

TDisplayOpening::~TDisplayOpening() {
  awaitFonts();
  fontsOwner_ = nullptr;
  if (!thread_.joinable()) return;
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return finished_ || failed_; });
  if (failed_) {
    thread_.detach();  // it waits for the end of the process
    return;
  }
  lock.unlock();
  thread_.join();
  if (!awaited_) {
    Fl::fatal = toolkitFatal_;
    Fl::warning = toolkitWarning_;
    current_ = nullptr;
  }
}

void TDisplayOpening::awaitFonts() {
  if (fonts_.joinable()) fonts_.join();
}

void AwaitFontConfiguration() {
  if (TDisplayOpening::fontsOwner_) TDisplayOpening::fontsOwner_->awaitFonts();
}

void TDisplayOpening::open() {
  tOpeningThread = true;
  Display* display = XOpenDisplay(nullptr);
  if (display) {
    internAtomsAtOnce(display);
    fl_open_display(display);
    Fl::visual(FL_RGB);
    TRect work = DesktopWorkArea();
    {
      std::lock_guard lock(mutex_);
      opened_ = true;
      workArea_ = work;
      workAreaKnown_ = true;
    }
    changed_.notify_all();
    PrepareCanvasDisplay();
  }
  {
    std::lock_guard lock(mutex_);
    finished_ = true;
  }
  changed_.notify_all();
}

std::optional<TRect> TDisplayOpening::OpeningWorkArea() {
  if (awaited_) return std::nullopt;
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return workAreaKnown_ || finished_ || failed_; });
  if (!workAreaKnown_) return std::nullopt;
  return workArea_;
}

void TDisplayOpening::Await() {
  if (awaited_) return;
  awaited_ = true;
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return finished_ || failed_; });
  }
  Fl::fatal = toolkitFatal_;
  Fl::warning = toolkitWarning_;
  current_ = nullptr;
  if (failed_) {
    thread_.detach();
    awaitFonts();  // before the process ends
    Fl::fatal("%s", fatalMessage_.c_str());
    std::exit(1);  // a fatal handler does not return
  }
  thread_.join();
  if (!opened_) {
    // The toolkit tries again and reports the failure in its own words.
    fl_open_display();
    Fl::visual(FL_RGB);
  }
}

void TDisplayOpening::failOnOpeningThread(const std::string& message) {
  std::unique_lock lock(mutex_);
  fatalMessage_ = message;
  failed_ = true;
  changed_.notify_all();
  // The toolkit cannot go on from here; the GUI thread ends the process.
  for (;;) changed_.wait(lock);
}

std::string TDisplayOpening::formatted(const char* format, va_list arguments) {
  va_list copy;
  va_copy(copy, arguments);
  const int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (length <= 0) return {};
  std::vector<char> text(static_cast<size_t>(length) + 1);
  std::vsnprintf(text.data(), text.size(), format, arguments);
  return std::string(text.data(), static_cast<size_t>(length));
}

void TDisplayOpening::fatalHandler(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const std::string message = formatted(format, arguments);
  va_end(arguments);
  TDisplayOpening* self = current_;
  if (self && tOpeningThread) self->failOnOpeningThread(message);
  // Not the opening thread: as the toolkit would have it.
  if (self && self->toolkitFatal_) self->toolkitFatal_("%s", message.c_str());
  std::fprintf(stderr, "%s\n", message.c_str());
  std::exit(1);
}

void TDisplayOpening::warningHandler(const char* format, ...) {
  if (std::strcmp(format, kNoInputMethodWarning) == 0) return;  // chosen, see kLocaleModifiers
  va_list arguments;
  va_start(arguments, format);
  const std::string message = formatted(format, arguments);
  va_end(arguments);
  TDisplayOpening* self = current_;
  void (*toolkitWarning)(const char*, ...) = self ? self->toolkitWarning_ : nullptr;
  if (toolkitWarning) {
    toolkitWarning("%s", message.c_str());
    return;
  }
  std::fprintf(stderr, "%s\n", message.c_str());
}

}  // namespace pellux

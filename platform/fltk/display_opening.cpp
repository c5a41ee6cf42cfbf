#include "platform/fltk/display_opening.h"

#include <FL/Fl.H>
#include <FL/Fl_Widget.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <X11/Xlib.h>
#include <X11/Xlocale.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/fltk/x11_desktop.h"

namespace pellux {

namespace {

// The windows read keys and never edit text, so no input method is wanted:
// with a name that no input method server registers, opening one fails at
// once instead of parsing the locale's compose tables (several
// milliseconds). Key texts come from the keyboard map as before.
constexpr const char* kLocaleModifiers = "@im=keys-only";
// What the toolkit says when it finds no input method.
constexpr const char* kNoInputMethodWarning = "XOpenIM() failed";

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

int failOnLostConnection(Display*) {
  Fl::fatal("X I/O error");
  return 0;
}

}  // namespace

DisplayOpening* DisplayOpening::current_ = nullptr;

DisplayOpening::DisplayOpening() : toolkitFatal_(Fl::fatal), toolkitWarning_(Fl::warning) {
  // Locale state is process-wide and not safe to change beside a running
  // thread: it is set here, before the thread starts.
  std::setlocale(LC_CTYPE, "");
  XSetLocaleModifiers(kLocaleModifiers);
  XSetIOErrorHandler(failOnLostConnection);
  XSetErrorHandler(warnOfProtocolError);
  current_ = this;
  Fl::fatal = fatalHandler;
  Fl::warning = warningHandler;
  thread_ = std::thread([this] { open(); });
}

DisplayOpening::~DisplayOpening() {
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

void DisplayOpening::open() {
  tOpeningThread = true;
  Display* display = XOpenDisplay(nullptr);
  if (display) {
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
    // The menu bar's font: the font configuration is read and the font file
    // opened here rather than at the first drawing.
    fl_font(FL_HELVETICA, FL_NORMAL_SIZE);
  }
  {
    std::lock_guard lock(mutex_);
    finished_ = true;
  }
  changed_.notify_all();
}

std::optional<TRect> DisplayOpening::TakeFirstWorkArea() {
  if (workAreaTaken_ || awaited_) return std::nullopt;
  workAreaTaken_ = true;
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return workAreaKnown_ || finished_ || failed_; });
  if (!workAreaKnown_) return std::nullopt;
  return workArea_;
}

void DisplayOpening::Await() {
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

void DisplayOpening::failOnOpeningThread(const std::string& message) {
  std::unique_lock lock(mutex_);
  fatalMessage_ = message;
  failed_ = true;
  changed_.notify_all();
  // The toolkit cannot go on from here; the GUI thread ends the process.
  for (;;) changed_.wait(lock);
}

std::string DisplayOpening::formatted(const char* format, va_list arguments) {
  va_list copy;
  va_copy(copy, arguments);
  const int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (length <= 0) return {};
  std::vector<char> text(static_cast<size_t>(length) + 1);
  std::vsnprintf(text.data(), text.size(), format, arguments);
  return std::string(text.data(), static_cast<size_t>(length));
}

void DisplayOpening::fatalHandler(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const std::string message = formatted(format, arguments);
  va_end(arguments);
  DisplayOpening* self = current_;
  if (self && tOpeningThread) self->failOnOpeningThread(message);
  // Not the opening thread: as the toolkit would have it.
  if (self && self->toolkitFatal_) self->toolkitFatal_("%s", message.c_str());
  std::fprintf(stderr, "%s\n", message.c_str());
  std::exit(1);
}

void DisplayOpening::warningHandler(const char* format, ...) {
  if (std::strcmp(format, kNoInputMethodWarning) == 0) return;  // chosen, see kLocaleModifiers
  va_list arguments;
  va_start(arguments, format);
  const std::string message = formatted(format, arguments);
  va_end(arguments);
  DisplayOpening* self = current_;
  void (*toolkitWarning)(const char*, ...) = self ? self->toolkitWarning_ : nullptr;
  if (toolkitWarning) {
    toolkitWarning("%s", message.c_str());
    return;
  }
  std::fprintf(stderr, "%s\n", message.c_str());
}

}  // namespace pellux

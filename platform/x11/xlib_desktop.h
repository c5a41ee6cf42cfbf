#pragma once
// The toolkit's windows as the X desktop expects them: named and classed,
// with the process id and icons in place before a window manager sees them,
// placed with the frame the window manager reports, and given the keyboard
// where no window manager would.
#include <functional>
#include <optional>

#include "platform/gdi/types.h"
#include "platform/ui/window_placement.h"

class Fl_Window;

namespace pellux {

struct TProgramIdentity;

// Shows a top-level window; the program's identity (WM_CLASS, process id,
// client machine, icons) and its fixed border (OfferOnlyMoveAndClose) are
// on it before its map request reaches anyone.
void ShowWithIdentity(Fl_Window& window, const TProgramIdentity& identity);

// Shows a top-level window with the application's identity; without a window
// manager, which would hand out the keyboard, the window takes it.
void ShowOnDesktop(Fl_Window& window);

// Without a window manager: gives the keyboard to a shown window (such as the
// main window again when a dialog above it closes).
void FocusWithoutWindowManager(const Fl_Window& window);

// Hands the frame a window manager reports around a shown window to
// `place` once it has (a centred window is placed again with it). Gives up
// after a second; lives no longer than the window.
class TFramePlacement {
public:
  TFramePlacement(Fl_Window& window, std::function<void(const TFrameExtents&)> place);
  ~TFramePlacement();
  TFramePlacement(const TFramePlacement&) = delete;
  TFramePlacement& operator=(const TFramePlacement&) = delete;

private:
  static void poll(void* self);
  Fl_Window& window_;
  std::function<void(const TFrameExtents&)> place_;
  int attemptsLeft_;
};

// Marks a shown window as one of fixed size with a close box only (Motif
// window-manager hints: move and close; border, title and window menu), so
// that no minimise or maximise button is offered. The toolkit writes its
// own hints whenever it sends size hints: call this after every resize.
void OfferOnlyMoveAndClose(const Fl_Window& window);

// A window manager owns the screen (ICCCM manager selection or the EWMH check
// window).
bool WindowManagerRunning();

// The running window manager states the frames it draws (_NET_FRAME_EXTENTS).
bool WindowManagerReportsFrames();

// The frame the window manager would draw around a fixed-size window of
// this size, asked before the window exists (_NET_REQUEST_FRAME_EXTENTS), so
// that it can be placed right the first time. Waits at most 100 ms.
std::optional<TFrameExtents> PredictedFrameExtents(int width, int height);

// The frame around a shown window as its window manager reports it, once it
// has.
std::optional<TFrameExtents> ReportedFrameExtents(const Fl_Window& window);

// The current desktop's work area (_NET_WORKAREA) on the pointer's monitor;
// the toolkit's idea of it when no window manager states one.
TRect DesktopWorkArea();

// Gives a shown, viewable window the keyboard.
void TakeInputFocus(const Fl_Window& window);

}  // namespace pellux

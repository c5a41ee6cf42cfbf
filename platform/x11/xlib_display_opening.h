#pragma once
// The connection to the X server, opened on a thread of its own while the
// program reads its own file and decodes its picture: connecting and the
// toolkit's set-up take longer than the reading does on most presentations.
// The font configuration is read on a third thread meanwhile, by fontconfig
// alone; the first picture goes to the screen without waiting for it.
//
// Xlib and the toolkit are used by one thread at a time: the opening thread
// until Await() returns, then the GUI thread only. The backend calls Await()
// before any other use of the toolkit or the display, and every measuring
// or drawing of text calls AwaitFontConfiguration() first.
#include <condition_variable>
#include <cstdarg>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/gdi/types.h"

namespace pellux {

class TDisplayOpening {
public:
  // On the GUI thread, after the GUI thread's wake is set up (which registers
  // a descriptor with the toolkit, as opening the display does).
  TDisplayOpening();
  ~TDisplayOpening();
  TDisplayOpening(const TDisplayOpening&) = delete;
  TDisplayOpening& operator=(const TDisplayOpening&) = delete;

  // The desktop's work area as the opening thread found it, for the
  // questions asked before the display is handed over (the window's design
  // size and its growth to the picture). Waits for it; nothing after
  // Await(), or when the display did not open.
  std::optional<TRect> OpeningWorkArea();

  // Waits for the opening to end. A display that could not be opened is
  // opened again by the toolkit, which ends the program with its own
  // message, as it always has; a fatal error on the opening thread ends it
  // here, with the toolkit's handler and that error's message.
  void Await();

private:
  friend void AwaitFontConfiguration();
  void awaitFonts();
  static TDisplayOpening* fontsOwner_;
  void open();
  [[noreturn]] void failOnOpeningThread(const std::string& message);
  static void fatalHandler(const char* format, ...);
  static void warningHandler(const char* format, ...);
  static std::string formatted(const char* format, va_list arguments);

  static TDisplayOpening* current_;
  void (*toolkitFatal_)(const char*, ...);
  void (*toolkitWarning_)(const char*, ...);

  std::mutex mutex_;
  std::condition_variable changed_;
  bool workAreaKnown_ = false;
  bool finished_ = false;
  bool failed_ = false;
  bool opened_ = false;
  TRect workArea_{};
  std::string fatalMessage_;

  bool awaited_ = false;
  std::thread fonts_;   // joined on the GUI thread
  std::thread thread_;  // the opening thread
};

// On the GUI thread, before text is measured or drawn: waits for the font
// configuration's reading (at once after the first time).
void AwaitFontConfiguration();

}  // namespace pellux

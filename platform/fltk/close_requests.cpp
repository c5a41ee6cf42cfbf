#include "platform/fltk/close_requests.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>

#include "platform/ui/application.h"
#include "platform/ui/controls.h"

namespace pellux {

namespace {

int dispatch(int event, Fl_Window* window) {
  if (event == FL_CLOSE && window && Fl::modal() && Fl::modal() != window) {
    // The forms' windows carry their form as user data.
    TForm* main = Application().MainForm();
    if (main && window->user_data() == main) {
      Application().Terminate();  // the modal loops end, then the main loop
      return 1;
    }
  }
  return Fl::handle_(event, window);
}

}  // namespace

void EndProgramOnMainWindowClose() { Fl::event_dispatch(dispatch); }

}  // namespace pellux

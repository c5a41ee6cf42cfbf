#include "platform/x11/fltk_close_requests.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>

#include "platform/ui/application.h"
#include "platform/ui/controls.h"

namespace pellux {

namespace {

// A dropped menu runs a loop of its own that only its keys and clicks end:
// it is given the Escape key, which closes it without choosing anything.
void dismissMenu(Fl_Window& menu) {
  const int key = Fl::e_keysym;
  Fl::e_keysym = FL_Escape;
  menu.handle(FL_KEYBOARD);
  Fl::e_keysym = key;
}

int dispatch(int event, Fl_Window* window) {
  if (event == FL_CLOSE && window) {
    // The forms' windows carry their form as user data.
    TForm* main = Application().MainForm();
    const bool dropped = Fl::grab() && Fl::grab() != window;
    const bool underModal = Fl::modal() && Fl::modal() != window;
    if (main && window->user_data() == main && (dropped || underModal)) {
      Application().Terminate();  // the modal loops end, then the main loop
      if (Fl_Window* menu = Fl::grab(); menu && menu != window) dismissMenu(*menu);
      return 1;
    }
  }
  return Fl::handle_(event, window);
}

}  // namespace

void EndProgramOnMainWindowClose() { Fl::event_dispatch(dispatch); }

}  // namespace pellux

#include "platform/x11/fltk_message_box.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

#include <algorithm>

#include "platform/core/ansi_text.h"
#include "platform/x11/xlib_desktop.h"
#include "platform/ui/application.h"

namespace pellux {

namespace {
class TMessageText : public Fl_Widget {
public:
  TMessageText(int x, int y, int w, int h, std::string text) : Fl_Widget(x, y, w, h), text_(std::move(text)) {}
  void draw() override {
    fl_font(FL_HELVETICA, 14);
    fl_color(FL_BLACK);
    int line = 0;
    size_t start = 0;
    while (start <= text_.size()) {
      size_t end = text_.find('\n', start);
      if (end == std::string::npos) end = text_.size();
      fl_draw(text_.c_str() + start, static_cast<int>(end - start), x(), y() + fl_height() * (line + 1) - fl_descent());
      ++line;
      start = end + 1;
    }
  }

private:
  std::string text_;
};

struct DialogState {
  TModalResult result = mrNone;
  Fl_Window* window = nullptr;
};

void answer(Fl_Widget* w, void* value) {
  auto* state = static_cast<DialogState*>(w->window()->user_data());
  state->result = static_cast<TModalResult>(reinterpret_cast<intptr_t>(value));
  state->window->hide();
}
}  // namespace

TModalResult RunFltkMessageBox(const std::string& rawText, const std::string& caption, TMsgDlgKind kind,
                               TMsgDlgButtons buttons) {
  std::string text = DisplayText(rawText);
  fl_font(FL_HELVETICA, 14);
  int tw = 0, th = 0;
  fl_measure(text.c_str(), tw, th, 0);
  const bool icon = kind != TMsgDlgKind::mtPlain;
  const int iconSpace = icon ? 60 : 0;
  int w = std::max(260, tw + iconSpace + 40);
  int h = std::max(th, icon ? 44 : 0) + 80;

  DialogState state;
  Fl_Window window(w, h);
  std::string title = DisplayText(caption);
  window.copy_label(title.c_str());
  window.user_data(&state);
  state.window = &window;
  if (icon) {
    auto* box = new Fl_Box(15, 15, 44, 44, kind == TMsgDlgKind::mtError ? "X" : "i");
    box->box(FL_OVAL_BOX);
    box->color(kind == TMsgDlgKind::mtError ? FL_RED : FL_BLUE);
    box->labelcolor(FL_WHITE);
    box->labelfont(FL_HELVETICA_BOLD);
    box->labelsize(22);
  }
  new TMessageText(20 + iconSpace, 20, tw + 4, th + 4, text);
  if (buttons == mbOKCancel) {
    auto* ok = new Fl_Return_Button(w - 190, h - 40, 80, 28, "OK");
    ok->callback(answer, reinterpret_cast<void*>(static_cast<intptr_t>(mrOk)));
    auto* cancel = new Fl_Button(w - 100, h - 40, 80, 28, "Cancel");
    cancel->callback(answer, reinterpret_cast<void*>(static_cast<intptr_t>(mrCancel)));
  } else {
    auto* ok = new Fl_Return_Button((w - 80) / 2, h - 40, 80, 28, "OK");
    ok->callback(answer, reinterpret_cast<void*>(static_cast<intptr_t>(mrOk)));
  }
  window.callback([](Fl_Widget* win, void*) {
    auto* s = static_cast<DialogState*>(win->user_data());
    s->result = mrCancel;
    win->hide();
  });
  window.end();
  window.set_modal();
  int sx, sy, sw, sh;
  Fl::screen_work_area(sx, sy, sw, sh);
  window.position(sx + (sw - w) / 2, sy + (sh - h) / 2);
  ShowOnDesktop(window);
  // A nested loop: the request queue is served through the wake hook.
  while (window.shown() && !Application().Terminated()) Fl::wait();
  return state.result == mrNone ? mrOk : state.result;
}

}  // namespace pellux

// The desktop backend: shows the forms (fltk_form), runs their dialogs and
// the event loop.
// FLTK groups own the widgets created into them (the toolkit's own lists).
#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>
#include <FL/Fl_Tooltip.H>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/os/web_opener.h"
#include "platform/x11/fltk_close_requests.h"
#include "platform/x11/xlib_display_opening.h"
#include "platform/x11/xlib_canvas_display.h"
#include "platform/x11/fltk_message_box.h"
#include "platform/x11/fltk_options.h"
#include "platform/x11/fltk_form.h"
#include "platform/x11/fltk_gui_thread_wake.h"
#include "platform/x11/xlib_desktop.h"
#include "platform/ui/application.h"
#include "platform/ui/controls.h"
#include "platform/ui/keys.h"
#include "platform/ui/window_placement.h"

namespace pellux {

namespace {

class TFltkBackend : public TUiBackend {
public:
  TFltkBackend() {
    // First of all: no widget may make the toolkit read its preferences.
    UseDefaultToolkitOptions();
    // Workers hand their steps to this thread and never call the toolkit,
    // so its own lock is not switched on.
    wake_ = std::make_shared<TGuiThreadWake>();
    // The display opens beside the reading of the picture (opening_).
    opening_ = std::make_unique<TDisplayOpening>();
    Fl_Tooltip::enable(1);
    EndProgramOnMainWindowClose();
    // A worker may still hold the hook as the backend goes.
    SetGuiWakeHook([wake = wake_] { wake->Wake(); });
    // Requests queued before the hook was set (an early end request).
    wake_->Wake();
  }
  ~TFltkBackend() override { SetGuiWakeHook(nullptr); }

  void ShowForm(TForm& form) override {
    displayReady();
    FltkPeer& peer = realise(form);
    const bool mapping = !peer.window->shown();
    place(form, peer);
    ShowOnDesktop(*peer.window);
    if (mapping && form.Position == TPosition::poScreenCenter)
      peer.placement = std::make_unique<TFramePlacement>(
          *peer.window, [this, &form, &peer](const TFrameExtents& frame) { place(form, peer, frame); });
  }

  void HideForm(TForm& form) override {
    displayReady();
    auto* peer = dynamic_cast<FltkPeer*>(form.peer.get());
    if (!peer) return;
    peer->placement.reset();
    peer->window->hide();
    returnKeyboardToMain(&form);
    // Sent now: after the main window no loop may flush the connection
    // again, and the window would stay on the screen through the clean-up.
    Fl::flush();
  }

  void RunModal(TForm& form) override {
    displayReady();
    AwaitFontConfiguration();
    FltkPeer& peer = realise(form);
    peer.window->set_modal();
    ShowForm(form);
    while (form.Visible() && peer.window->shown() && !Application().Terminated()) Fl::wait();
    if (form.Visible()) form.Close();
  }

  void Run(TForm& mainForm) override {
    displayReady();
    mainForm.Show();
    // Sleeps until something happens: every change of the form comes in an
    // event, a timeout or a request, which wakes the wait (a periodic wake
    // would only cost CPU while a picture animates).
    constexpr double kUntilSomethingHappens = 1e20;
    while (mainForm.Visible()) {
      if (Fl::wait(kUntilSomethingHappens) < 0) break;
      if (auto* peer = dynamic_cast<FltkPeer*>(mainForm.peer.get()); peer && !peer->window->shown()) break;
    }
    ServiceGuiRequests();
  }

  void FormChanged(TForm& form) override {
    displayReady();
    auto* peer = dynamic_cast<FltkPeer*>(form.peer.get());
    if (!peer) return;
    for (auto* label : peer->labels) label->refresh();
    peer->window->copy_label(form.Caption.c_str());
    peer->window->redraw();
  }

  void ImageChanged(TImage& image) override {
    displayReady();
    TForm* form = image.OwnerForm();
    auto* peer = form ? dynamic_cast<FltkPeer*>(form->peer.get()) : nullptr;
    if (!peer) return;
    for (auto* area : peer->images) area->damage(FL_DAMAGE_USER1);
  }

  void ProcessMessages() override {
    displayReady();
    Fl::check();
    ServiceGuiRequests();
  }

  TModalResult ShowMessageBox(const std::string& text, const std::string& caption, TMsgDlgKind kind,
                          TMsgDlgButtons buttons) override {
    displayReady();
    AwaitFontConfiguration();
    TModalResult result = RunFltkMessageBox(text, caption, kind, buttons);
    returnKeyboardToMain(nullptr);
    return result;
  }

  void OpenWebAddress(const std::string& address) override { OpenInWebHandler(address); }

  TRect WorkArea() override {
    // Asked before the picture is read: the opening thread has the answer.
    if (auto early = opening_->OpeningWorkArea()) return *early;
    displayReady();
    return DesktopWorkArea();
  }

  int ScreenBitsPerPixel() override { return 32; }

  std::unique_ptr<TPixelStore> CreatePixelStore(int width, int height) override {
    displayReady();
    if (auto shown = CreateDisplayPixelStore(width, height)) return shown;
    return MakeHeapPixelStore(width, height);
  }

private:
  // Every use of the toolkit or the display waits for the opening thread.
  void displayReady() { opening_->Await(); }

  std::shared_ptr<TGuiThreadWake> wake_;
  std::unique_ptr<TDisplayOpening> opening_;

  // A window above the main window has gone: without a window manager the
  // keyboard would stay with nobody.
  static void returnKeyboardToMain(const TForm* gone) {
    TForm* main = Application().MainForm();
    auto* peer = main && main != gone && main->Visible() ? dynamic_cast<FltkPeer*>(main->peer.get()) : nullptr;
    if (peer && peer->window->shown()) FocusWithoutWindowManager(*peer->window);
  }

  FltkPeer& realise(TForm& form) {
    if (auto* existing = dynamic_cast<FltkPeer*>(form.peer.get())) return *existing;
    auto peer = std::make_unique<FltkPeer>();
    const int bar = MenuBarHeight(form);
    peer->window = std::make_unique<TFormWindow>(form, form.ClientWidth(), bar + form.ClientHeight());
    peer->window->copy_label(form.Caption.c_str());
    TColor c = form.Color;
    peer->window->color(fl_rgb_color(RedOf(c), GreenOf(c), BlueOf(c)));
    peer->window->callback([](Fl_Widget*, void* data) { static_cast<TForm*>(data)->Close(); }, &form);
    peer->window->begin();
    AddChildren(form, *peer, 0, bar, form.ClientWidth(), form.ClientHeight());
    // Last: the children are drawn in order, and the picture goes to the
    // screen before the menu's texts wait for the fonts.
    if (bar) {
      BuildMenu(form, *peer);
      auto* menu = new TFormMenuBar(0, 0, form.ClientWidth(), bar);
      menu->menu(peer->menuItems.data());
      menu->box(FL_FLAT_BOX);
    }
    peer->window->end();
    FltkPeer& ref = *peer;
    form.peer = std::move(peer);
    return ref;
  }

  // The window and its frame fit in the work area (the client area is cut
  // to fit, the picture area follows); a centred window is centred with its
  // frame. The frame is the one the window manager reported, else the one it
  // tells beforehand, else the nominal one until it reports its own.
  void place(TForm& form, FltkPeer& peer, std::optional<TFrameExtents> reported = std::nullopt) {
    const int bar = MenuBarHeight(form);
    TFrameExtents frame = NominalFrameExtents(bar);
    if (reported)
      frame = *reported;
    else if (!peer.window->shown())
      frame = PredictedFrameExtents(form.ClientWidth(), bar + form.ClientHeight()).value_or(frame);
    const TRect work = WorkArea();
    const TWindowSize client{form.ClientWidth(), form.ClientHeight()};
    const TWindowSize fitted =
        ClientSizeFitting(work, client, frame.Left + frame.Right, bar + frame.Top + frame.Bottom);
    if (fitted != client) form.SetClientSize(fitted.Width, fitted.Height);
    const int w = form.ClientWidth(), h = bar + form.ClientHeight();
    int x = form.Left, y = form.Top;
    if (form.Position == TPosition::poScreenCenter) {
      TPoint origin = CentredWindowOrigin(work, w, h, frame);
      x = origin.X, y = origin.Y;
    }
    Fl_Window& window = *peer.window;
    if (window.shown() && x == window.x() && y == window.y() && w == window.w() && h == window.h()) return;
    peer.window->resize(x, y, w, h);
    peer.window->size_range(w, h, w, h);  // fixed size
    for (auto* area : peer.images) area->resize(area->x(), area->y(), w, form.ClientHeight());
    if (peer.window->shown()) OfferOnlyMoveAndClose(*peer.window);
  }
};
}  // namespace

std::unique_ptr<TUiBackend> CreateUiBackend() { return std::make_unique<TFltkBackend>(); }

}  // namespace pellux

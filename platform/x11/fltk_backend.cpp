// The desktop backend: real windows, menu bar, dialogs and the event loop.
// FLTK groups own the widgets created into them (the toolkit's own lists).
#include <FL/Fl.H>
#include <FL/Fl_Menu_Bar.H>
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

int menuBarHeight(const TForm& form) { return form.Menu.empty() ? 0 : 25; }

// Maps an FLTK key to the virtual key the forms see.
int virtualKey(int key) {
  switch (key) {
    case FL_Escape: return vkEscape;
    case FL_Enter:
    case FL_KP_Enter: return vkReturn;
    case FL_BackSpace: return vkBack;
    case FL_Tab: return vkTab;
    case FL_Left: return vkLeft;
    case FL_Right: return vkRight;
    case FL_Up: return vkUp;
    case FL_Down: return vkDown;
    default:
      if (key >= FL_F + 1 && key <= FL_F + 24) return vkF1 + (key - FL_F - 1);
      if (key >= 'a' && key <= 'z') return key - 'a' + 'A';
      return key;
  }
}

class TFormWindow : public Fl_Window {
public:
  TFormWindow(TForm& form, int w, int h) : Fl_Window(w, h), form_(form) {}

  int handle(int event) override {
    switch (event) {
      case FL_FOCUS:
        Fl_Window::handle(event);
        form_.Activate();
        return 1;
      case FL_UNFOCUS:
        return 1;
      case FL_SHORTCUT:
      case FL_KEYDOWN: {
        // The menu bar takes Alt shortcuts first.
        if (Fl::event_state(FL_ALT)) return Fl_Window::handle(event);
        if (event == FL_SHORTCUT) return 0;
        TKeyEvent key;
        key.key = virtualKey(Fl::event_key());
        key.shift = (Fl::event_state(FL_SHIFT) ? 1u * ssShift : 0u) | (Fl::event_state(FL_CTRL) ? 1u * ssCtrl : 0u) |
                    (Fl::event_state(FL_ALT) ? 1u * ssAlt : 0u);
        key.meta = Fl::event_state(FL_META) != 0;
        if (Fl::event_length() > 0) key.text.assign(Fl::event_text(), static_cast<size_t>(Fl::event_length()));
        form_.HandleKeyEvent(key);
        return 1;
      }
      default:
        return Fl_Window::handle(event);
    }
  }

private:
  TForm& form_;
};

struct FltkPeer : TForm::Peer {
  std::unique_ptr<TFormWindow> window;
  std::vector<Fl_Menu_Item> menuItems;
  std::vector<std::string> menuLabels;
  std::vector<TLiteralLabel*> labels;
  std::vector<TImageArea*> images;
  std::unique_ptr<TFramePlacement> placement;  // goes before the window
};

void menuCallback(Fl_Widget*, void* data) {
  auto* item = static_cast<TMenuItem*>(data);
  item->Click();
}

void buildMenu(TForm& form, FltkPeer& peer) {
  // Labels are kept alive by the peer; FLTK reads them in place.
  size_t count = 1;
  for (const auto& top : form.Menu) count += 1 + (top.Items.empty() ? 0 : top.Items.size() + 1);
  peer.menuLabels.reserve(count);
  for (auto& top : form.Menu) {
    peer.menuLabels.push_back(top.Caption);
    Fl_Menu_Item item{};
    item.text = peer.menuLabels.back().c_str();
    auto amp = top.Caption.find('&');
    if (amp != std::string::npos && amp + 1 < top.Caption.size()) {
      char m = top.Caption[amp + 1];
      if (m >= 'A' && m <= 'Z') m = static_cast<char>(m - 'A' + 'a');
      item.shortcut_ = FL_ALT + m;
    }
    if (top.Items.empty()) {
      item.callback_ = menuCallback;
      item.user_data_ = &top;
      peer.menuItems.push_back(item);
      continue;
    }
    item.flags = FL_SUBMENU;
    item.shortcut_ = 0;  // the menu bar opens a submenu by its mnemonic
    peer.menuItems.push_back(item);
    for (auto& sub : top.Items) {
      peer.menuLabels.push_back(sub.Caption);
      Fl_Menu_Item subItem{};
      subItem.text = peer.menuLabels.back().c_str();
      subItem.callback_ = menuCallback;
      subItem.user_data_ = &sub;
      peer.menuItems.push_back(subItem);
    }
    peer.menuItems.push_back(Fl_Menu_Item{});
  }
  peer.menuItems.push_back(Fl_Menu_Item{});
}

void addChildren(TControl& control, FltkPeer& peer, int originX, int originY, int clipW, int clipH) {
  // Children are drawn inside their parent; a panel's bevel takes 2 px.
  const int inset = dynamic_cast<TPanel*>(&control) ? 2 : 0;
  for (TControl* child : control.Children()) {
    int x = originX + child->Left, y = originY + child->Top;
    if (auto* image = dynamic_cast<TImage*>(child)) {
      image->OnCanvasChanged = [image] { Application().Backend().ImageChanged(*image); };
      peer.images.push_back(new TImageArea(*image, x, y, image->Width, image->Height));
    } else if (auto* label = dynamic_cast<TLabel*>(child)) {
      peer.labels.push_back(new TLiteralLabel(*label, x, y, originX + inset, originY + inset, clipW - 2 * inset,
                                             clipH - 2 * inset));
    } else if (auto* panel = dynamic_cast<TPanel*>(child)) {
      auto* box = new Fl_Box(x, y, panel->Width, panel->Height);
      box->box(panel->BevelOuter == TBevelKind::bvLowered ? FL_THIN_DOWN_BOX : FL_THIN_UP_BOX);
    } else if (auto* button = dynamic_cast<TSpeedButton*>(child)) {
      new TGlyphButton(*button, x, y);
    }
    addChildren(*child, peer, x, y, child->Width, child->Height);
  }
}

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
    const int bar = menuBarHeight(form);
    peer->window = std::make_unique<TFormWindow>(form, form.ClientWidth(), bar + form.ClientHeight());
    peer->window->copy_label(form.Caption.c_str());
    TColor c = form.Color;
    peer->window->color(fl_rgb_color(RedOf(c), GreenOf(c), BlueOf(c)));
    peer->window->callback([](Fl_Widget*, void* data) { static_cast<TForm*>(data)->Close(); }, &form);
    peer->window->begin();
    if (bar) {
      buildMenu(form, *peer);
      auto* menu = new Fl_Menu_Bar(0, 0, form.ClientWidth(), bar);
      menu->menu(peer->menuItems.data());
      menu->box(FL_FLAT_BOX);
    }
    addChildren(form, *peer, 0, bar, form.ClientWidth(), form.ClientHeight());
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
    const int bar = menuBarHeight(form);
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

// The Windows backend: windows and menus of the system, its message loop,
// its message boxes, and the GUI-thread requests of the workers delivered
// through a hidden message-only window of our own.
#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

#include "platform/os/web_opener.h"
#include "platform/ui/window_placement.h"
#include "platform/win32/ui/win32_ui.h"

namespace pellux {

namespace win32 {
namespace {

constexpr UINT kServiceRequests = WM_APP + 1;

// While the workers' requests run (GUI thread only), the pictures they draw
// on gather their changed parts, and each is copied to the screen once when
// the requests are done: a frame then costs no paint message and none of the
// update-region bookkeeping around one, and is never shown half drawn.
int servicingDepth = 0;
std::vector<HWND> unshownPictures;

void showUnshownPictures() {
  std::vector<HWND> windows;
  windows.swap(unshownPictures);
  for (HWND window : windows) {
    if (!::IsWindow(window)) continue;  // its form went meanwhile
    Win32Peer* peer = PeerOf(::GetParent(window));
    if (!peer) continue;
    for (PlacedPicture& placed : peer->pictures)
      if (placed.window == window) ShowUnshownPart(placed);
  }
}

// Workers wake the GUI thread through an event while it waits in one of our
// own loops, and by posting one message to this window otherwise: every loop
// of the thread (ours, the system's message boxes and menus) dispatches it.
// A wake by the event costs no message fetch: under Wine that is one server
// round trip less for every frame.
class TRequestWindow {
public:
  TRequestWindow() {
    WNDCLASSEXW type{};
    type.cbSize = sizeof type;
    type.lpfnWndProc = Proc;
    type.hInstance = ::GetModuleHandleW(nullptr);
    type.lpszClassName = kRequestClass;
    ::RegisterClassExW(&type);
    window_ = ::CreateWindowExW(0, kRequestClass, nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                ::GetModuleHandleW(nullptr), nullptr);
    event_ = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    // A wake-up an earlier backend sent went with its window and event:
    // requests must wake again.
    pending_ = false;
  }
  ~TRequestWindow() {
    if (window_) ::DestroyWindow(window_);
    if (event_) ::CloseHandle(event_);
  }
  TRequestWindow(const TRequestWindow&) = delete;
  TRequestWindow& operator=(const TRequestWindow&) = delete;

  // Any thread. One wake-up stands for any number of requests.
  void Wake() {
    if (!window_ || pending_.exchange(true)) return;
    if (event_ && loopWaiting_.load())
      ::SetEvent(event_);
    else
      ::PostMessageW(window_, kServiceRequests, 0, 0);
  }

  // GUI thread, our own loops: waits for a window message or for requests,
  // and runs the requests that are there. False when the wake-up was the
  // requests' event alone (no message needs fetching).
  bool WaitForWork() {
    loopWaiting_ = true;
    const DWORD woken =
        ::MsgWaitForMultipleObjectsEx(event_ ? 1 : 0, &event_, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    loopWaiting_ = false;
    // Requests whose wake-up chose the event while this wait ended for a
    // message run now: a message's handler may enter a system loop, which
    // only hears posted wake-ups.
    if (pending_.exchange(false)) service();
    return !(event_ && woken == WAIT_OBJECT_0);
  }

private:
  static void service() {
    ++servicingDepth;
    RunGuarded([] { ServiceGuiRequests(); });
    --servicingDepth;
    showUnshownPictures();
    if (Application().Terminated()) CloseMessageBoxes();
  }

  static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != kServiceRequests) return ::DefWindowProcW(window, message, wParam, lParam);
    pending_ = false;  // requests arriving from now on wake again
    service();
    return 0;
  }

  static std::atomic<bool> pending_;
  HWND window_ = nullptr;
  HANDLE event_ = nullptr;
  std::atomic<bool> loopWaiting_{false};
};
std::atomic<bool> TRequestWindow::pending_{false};

// Keys typed anywhere in one of our forms go to the form (its child
// controls take none), as the form's key handlers expect.
void dispatch(MSG& message) {
  if (message.message == WM_KEYDOWN || message.message == WM_CHAR) {
    HWND root = ::GetAncestor(message.hwnd, GA_ROOT);
    if (root && root != message.hwnd && PeerOf(root)) message.hwnd = root;
  }
  ::TranslateMessage(&message);
  ::DispatchMessageW(&message);
}

HWND windowOf(TForm* form) {
  Win32Peer* peer = form ? PeerOf(*form) : nullptr;
  return peer ? peer->window : nullptr;
}

}  // namespace

// The system's message boxes of this thread return (as Cancel where they
// have it).
static BOOL CALLBACK closeMessageBox(HWND window, LPARAM) {
  wchar_t kind[16] = {};
  if (::GetClassNameW(window, kind, 16) && ::lstrcmpW(kind, L"#32770") == 0)
    ::PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
  return TRUE;
}
void CloseMessageBoxes() { ::EnumThreadWindows(::GetCurrentThreadId(), closeMessageBox, 0); }

class TWin32Backend : public TUiBackend {
public:
  TWin32Backend() {
    RegisterWindowClasses();
    SetGuiWakeHook([this] { requests_.Wake(); });
  }
  ~TWin32Backend() override { SetGuiWakeHook(nullptr); }

  void ShowForm(TForm& form) override {
    Win32Peer& peer = RealiseForm(form);
    place(form, peer);
    ::ShowWindow(peer.window, SW_SHOW);
    ::SetForegroundWindow(peer.window);
    ::UpdateWindow(peer.window);
  }

  void HideForm(TForm& form) override {
    Win32Peer* peer = PeerOf(form);
    if (!peer) return;
    // The owner comes back before the dialog goes, so it is the window that
    // becomes active.
    if (form.modal)
      if (HWND owner = ::GetWindow(peer->window, GW_OWNER)) ::EnableWindow(owner, TRUE);
    ::ShowWindow(peer->window, SW_HIDE);
  }

  void RunModal(TForm& form) override {
    Win32Peer& peer = RealiseForm(form);
    HWND owner = ::GetWindow(peer.window, GW_OWNER);
    if (owner) ::EnableWindow(owner, FALSE);
    ShowForm(form);
    ::SetFocus(peer.window);
    // The modal loop: window messages and the workers' requests, until the
    // dialog closes.
    bool quit = false;
    WPARAM quitCode = 0;
    while (form.Visible() && !Application().Terminated()) {
      if (!requests_.WaitForWork()) continue;
      MSG message;
      while (form.Visible() && !Application().Terminated() && ::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
          quit = true;
          quitCode = message.wParam;
          RunGuarded([&] { form.Close(); });
          break;
        }
        dispatch(message);
      }
    }
    if (form.Visible()) form.Close();  // the program is ending
    if (owner) {
      ::EnableWindow(owner, TRUE);
      ::SetActiveWindow(owner);
    }
    if (quit) ::PostQuitMessage(static_cast<int>(quitCode));  // for the loop outside
  }

  void Run(TForm& mainForm) override {
    // Showing activates the form: its handler is one of the loop's roads.
    RunGuarded([&] { mainForm.Show(); });
    bool quit = false;
    while (mainForm.Visible() && !quit) {
      if (!requests_.WaitForWork()) continue;
      MSG message;
      while (mainForm.Visible() && ::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
          quit = true;
          break;
        }
        dispatch(message);
      }
    }
    ServiceGuiRequests();
  }

  void FormChanged(TForm& form) override {
    Win32Peer* peer = PeerOf(form);
    if (!peer) return;
    ::SetWindowTextW(peer->window, Wide(form.Caption).c_str());
    MeasureLabels(*peer);
    SIZE outer = OuterSizeFor(form);
    ::SetWindowPos(peer->window, nullptr, 0, 0, outer.cx, outer.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    for (PlacedPicture& placed : peer->pictures)
      ::SetWindowPos(placed.window, nullptr, 0, 0, placed.image->Width, placed.image->Height,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    ::InvalidateRect(peer->window, nullptr, TRUE);
  }

  void ImageChanged(TImage& image) override {
    Win32Peer* peer = image.OwnerForm() ? PeerOf(*image.OwnerForm()) : nullptr;
    if (!peer) return;
    for (PlacedPicture& placed : peer->pictures) {
      if (placed.image != &image) continue;
      // Only the part drawn on goes to the screen: the window's update
      // region gathers the parts of every change until the next paint.
      RECT changed = ChangedPartShown(image);
      if (::IsRectEmpty(&changed)) continue;
      if (servicingDepth > 0) {
        if (::IsRectEmpty(&placed.unshown)) unshownPictures.push_back(placed.window);
        ::UnionRect(&placed.unshown, &placed.unshown, &changed);
        continue;
      }
      placed.canvasChanged = true;
      ::InvalidateRect(placed.window, &changed, FALSE);
    }
  }

  void ProcessMessages() override {
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        ::PostQuitMessage(static_cast<int>(message.wParam));
        break;
      }
      dispatch(message);
    }
    ServiceGuiRequests();
  }

  TModalResult ShowMessageBox(const std::string& text, const std::string& caption, TMsgDlgKind kind,
                              TMsgDlgButtons buttons) override {
    HWND owner = ::GetActiveWindow();
    if (!owner || !PeerOf(owner)) owner = windowOf(Application().MainForm());
    if (owner && !::IsWindowVisible(owner)) owner = nullptr;
    return RunMessageBox(owner, text, caption, kind, buttons);
  }

  void OpenWebAddress(const std::string& address) override { OpenInWebHandler(address); }

  TRect WorkArea() override {
    RECT area{};
    if (!::SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0)) {
      area = RECT{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
    }
    return Rect(area.left, area.top, area.right, area.bottom);
  }

  int ScreenBitsPerPixel() override {
    ::HDC screen = ::GetDC(nullptr);
    int bits = ::GetDeviceCaps(screen, BITSPIXEL) * ::GetDeviceCaps(screen, PLANES);
    ::ReleaseDC(nullptr, screen);
    return bits > 0 ? bits : 32;
  }

private:
  // Centred on the work area, at the outer size the system's frame needs
  // for the form's client size; a window larger than the work area has its
  // client area cut to fit (the picture area follows).
  void place(TForm& form, Win32Peer& peer) {
    const TRect work = WorkArea();
    SIZE outer = OuterSizeFor(form);
    const int frameWidth = outer.cx - form.ClientWidth();
    const int frameHeight = outer.cy - form.ClientHeight();
    const TWindowSize client{form.ClientWidth(), form.ClientHeight()};
    const TWindowSize fitted = ClientSizeFitting(work, client, frameWidth, frameHeight);
    if (fitted != client) {
      form.SetClientSize(fitted.Width, fitted.Height);
      FormChanged(form);
      outer = OuterSizeFor(form);
    }
    int x = form.Left, y = form.Top;
    if (form.Position == TPosition::poScreenCenter) {
      x = std::max<int>(work.Left, work.Left + (work.Width() - outer.cx) / 2);
      y = std::max<int>(work.Top, work.Top + (work.Height() - outer.cy) / 2);
    }
    ::SetWindowPos(peer.window, nullptr, x, y, outer.cx, outer.cy, SWP_NOZORDER | SWP_NOACTIVATE);
  }

  TRequestWindow requests_;
};

}  // namespace win32

std::unique_ptr<TUiBackend> CreateUiBackend() { return std::make_unique<win32::TWin32Backend>(); }

}  // namespace pellux

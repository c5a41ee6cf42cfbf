// A form as a window of its own: the border of its design, the menu bar,
// the picture area, panels and labels drawn by the form, and picture
// buttons with tooltips.
#include "platform/win32/ui/win32_ui.h"

#include <commctrl.h>

#include <algorithm>

#include "platform/core/errors.h"
#include "platform/gdi/canvas.h"
#include "platform/ui/keys.h"

namespace pellux::win32 {

// The first two classes are registered by RegisterWindowClasses, the third by the backend's
// RequestWindow.
const wchar_t* const kFormClass = L"PelluxForm";
const wchar_t* const kPictureClass = L"PelluxPicture";
const wchar_t* const kRequestClass = L"PelluxRequests";

namespace {

HINSTANCE instance() { return ::GetModuleHandleW(nullptr); }

::COLORREF systemColor(TColor color) { return static_cast<::COLORREF>(color & 0xFFFFFF); }

// The dialog font of the designs: "MS Sans Serif", 8 points (height -11).
HFONT designFont(bool bold) {
  // A negative height measures the characters without the internal leading: 8 points at 96 dots
  // per inch are 8 * 96 / 72 = 10.67, rounded to 11. The peer that receives the font deletes it.
  return ::CreateFontW(-11, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"MS Sans Serif");
}

// The header of a 32-bit bitmap whose rows run from the top down.
BITMAPINFO topDown32(int width, int height) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  return info;
}

// A 32-bit bitmap of the button's 24-bit RGB glyph, for drawing it.
::HBITMAP glyphBitmap(const TSpeedButton& button) {
  const int w = button.GlyphWidth, h = button.GlyphHeight;
  if (w <= 0 || h <= 0 || button.GlyphRGB.size() < static_cast<size_t>(w) * h * 3) return nullptr;
  const BITMAPINFO info = topDown32(w, h);
  void* bits = nullptr;
  ::HBITMAP bitmap = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap) return nullptr;
  auto* out = static_cast<uint32_t*>(bits);
  const uint8_t* in = button.GlyphRGB.data();
  for (size_t i = 0, n = static_cast<size_t>(w) * h; i < n; ++i, in += 3)
    out[i] = (uint32_t(in[0]) << 16) | (uint32_t(in[1]) << 8) | in[2];
  return bitmap;
}

// The program's own icon at a size (shared: the system keeps it), or the
// system's where the program carries none.
HICON programIcon(int size) {
  if (auto icon = static_cast<HICON>(::LoadImageW(instance(), MAKEINTRESOURCEW(kProgramIconResource), IMAGE_ICON, size,
                                                  size, LR_DEFAULTCOLOR | LR_SHARED)))
    return icon;
  return ::LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
}

// A command's id is its place in peer.commands counted from 1: the item is pushed first and the
// new size is its id, so WM_COMMAND finds it at id - 1. The list holds pointers into form.Menu, so
// those vectors must not grow or shrink while the window lives.
void buildMenu(TForm& form, Win32Peer& peer) {
  if (form.Menu.empty()) return;
  HMENU bar = ::CreateMenu();
  for (TMenuItem& top : form.Menu) {
    std::wstring caption = Wide(top.Caption);
    if (top.Items.empty()) {
      peer.commands.push_back(&top);
      ::AppendMenuW(bar, MF_STRING, peer.commands.size(), caption.c_str());
      continue;
    }
    // An item with a submenu only opens it, so it gets no id and no entry in commands.
    HMENU popup = ::CreatePopupMenu();
    for (TMenuItem& sub : top.Items) {
      peer.commands.push_back(&sub);
      ::AppendMenuW(popup, MF_STRING, peer.commands.size(), Wide(sub.Caption).c_str());
    }
    ::AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(popup), caption.c_str());
  }
  ::SetMenu(peer.window, bar);  // the window destroys it with itself
}

void addTooltip(Win32Peer& peer, PlacedButton& placed) {
  if (!placed.button->ShowHint || placed.button->Hint.empty()) return;
  // One tooltip window serves the whole form and is made for the first button that has a hint to
  // show. If it can't be made, the button simply has none.
  if (!peer.tooltip) {
    peer.tooltip = ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT,
                                     CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, peer.window, nullptr, instance(),
                                     nullptr);
    if (!peer.tooltip) return;
  }
  placed.hint = WideDisplay(placed.button->Hint);
  TOOLINFOW tool{};
  tool.cbSize = TTTOOLINFOW_V2_SIZE;  // understood by every version of the common controls
  // TTF_IDISHWND says that uId is the button's window, and TTF_SUBCLASS lets the tooltip watch
  // that window's mouse messages itself, so FormProc has none to pass on.
  tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  tool.hwnd = peer.window;
  tool.uId = reinterpret_cast<UINT_PTR>(placed.window);
  tool.lpszText = placed.hint.data();
  ::SendMessageW(peer.tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

// Children are placed inside their parent; a panel's bevel takes 2 pixels
// of its inside, which clips its labels.
void placeChildren(TControl& control, Win32Peer& peer, int originX, int originY, RECT clip) {
  for (TControl* child : control.Children()) {
    const int x = originX + child->Left, y = originY + child->Top;
    if (auto* image = dynamic_cast<TImage*>(child)) {
      HWND window = ::CreateWindowExW(0, kPictureClass, nullptr, WS_CHILD | WS_VISIBLE, x, y, image->Width,
                                      image->Height, peer.window, nullptr, instance(), image);
      image->OnCanvasChanged = [image] { Application().Backend().ImageChanged(*image); };
      peer.pictures.push_back(PlacedPicture{image, window, false, RECT{}});
    } else if (auto* label = dynamic_cast<TLabel*>(child)) {
      peer.labels.push_back(PlacedLabel{label, x, y, clip});
    } else if (auto* panel = dynamic_cast<TPanel*>(child)) {
      RECT bounds{x, y, x + panel->Width, y + panel->Height};
      peer.panels.push_back(PlacedPanel{panel, bounds});
      RECT inside{bounds.left + 2, bounds.top + 2, bounds.right - 2, bounds.bottom - 2};
      placeChildren(*panel, peer, x, y, inside);
      continue;
    } else if (auto* button = dynamic_cast<TSpeedButton*>(child)) {
      HWND window = ::CreateWindowExW(0, L"BUTTON", nullptr, WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, x, y, button->Width,
                                      button->Height, peer.window, nullptr, instance(), nullptr);
      peer.buttons.push_back(PlacedButton{button, window, glyphBitmap(*button), {}});
      addTooltip(peer, peer.buttons.back());
    }
    placeChildren(*child, peer, x, y, clip);
  }
}

HFONT labelFont(const Win32Peer& peer, const TLabel& label) { return label.Font.bold ? peer.boldFont : peer.font; }

void paintForm(Win32Peer& peer, ::HDC dc) {
  // Panels come first so that labels are drawn over their edges. Pictures and buttons are windows
  // and paint themselves.
  for (const PlacedPanel& placed : peer.panels) {
    RECT bounds = placed.bounds;
    switch (placed.panel->BevelOuter) {
      case TBevelKind::bvLowered: ::DrawEdge(dc, &bounds, BDR_SUNKENOUTER, BF_RECT); break;
      case TBevelKind::bvRaised: ::DrawEdge(dc, &bounds, BDR_RAISEDINNER, BF_RECT); break;
      case TBevelKind::bvNone: break;
    }
  }
  ::SetBkMode(dc, TRANSPARENT);
  for (const PlacedLabel& placed : peer.labels) {
    std::wstring text = WideDisplay(placed.label->Caption());
    ::HGDIOBJ old = ::SelectObject(dc, labelFont(peer, *placed.label));
    ::SetTextColor(dc, systemColor(placed.label->FontColor));
    // A clip can only be narrowed, so each label's is undone before the next; otherwise labels of
    // two panels side by side would leave an empty region and the second would vanish.
    int saved = ::SaveDC(dc);
    ::IntersectClipRect(dc, placed.clip.left, placed.clip.top, placed.clip.right, placed.clip.bottom);
    ::TextOutW(dc, placed.x, placed.y, text.c_str(), static_cast<int>(text.size()));
    ::RestoreDC(dc, saved);
    ::SelectObject(dc, old);
  }
}

// The clickable label under a client point, or null.
TLabel* clickableLabelAt(Win32Peer& peer, POINT point) {
  // The test uses the size that MeasureLabels stored, cut to the label's clip, so a part hidden
  // behind a panel's edge doesn't react. Where clickable labels overlap, the one placed first
  // wins.
  for (const PlacedLabel& placed : peer.labels) {
    if (!placed.label->OnClick) continue;
    RECT hit{placed.x, placed.y, placed.x + placed.label->Width, placed.y + placed.label->Height};
    RECT visible{};
    if (::IntersectRect(&visible, &hit, &placed.clip) && ::PtInRect(&visible, point)) return placed.label;
  }
  return nullptr;
}

void drawButton(Win32Peer& peer, const DRAWITEMSTRUCT& item) {
  for (const PlacedButton& placed : peer.buttons) {
    if (placed.window != item.hwndItem) continue;
    RECT face = item.rcItem;
    // The ordinary (not flat) speed button: the system's push-button
    // bevel, raised, sunken while pressed; inside it the form's colour.
    const bool pressed = (item.itemState & ODS_SELECTED) != 0;
    RECT inside = face;
    ::DrawFrameControl(item.hDC, &inside, DFC_BUTTON, DFCS_BUTTONPUSH | DFCS_ADJUSTRECT | (pressed ? DFCS_PUSHED : 0));
    HBRUSH brush = ::CreateSolidBrush(systemColor(peer.form->Color));
    ::FillRect(item.hDC, &inside, brush);
    ::DeleteObject(brush);
    if (placed.glyph) {
      const int w = placed.button->GlyphWidth, h = placed.button->GlyphHeight;
      const int x = (face.right - face.left - w) / 2 + (pressed ? 1 : 0);
      const int y = (face.bottom - face.top - h) / 2 + (pressed ? 1 : 0);
      ::HDC source = ::CreateCompatibleDC(item.hDC);
      ::HGDIOBJ old = ::SelectObject(source, placed.glyph);
      ::BitBlt(item.hDC, x, y, w, h, source, 0, 0, SRCCOPY);
      ::SelectObject(source, old);
      ::DeleteDC(source);
    }
    return;
  }
}

// GetKeyState is negative while a key is down. It tells the state that belongs to the message
// being handled, so a key released since then still counts.
unsigned shiftState() {
  unsigned shift = 0;
  if (::GetKeyState(VK_SHIFT) < 0) shift |= ssShift;
  if (::GetKeyState(VK_CONTROL) < 0) shift |= ssCtrl;
  if (::GetKeyState(VK_MENU) < 0) shift |= ssAlt;
  return shift;
}

// The single byte a typed character is in the forms' single-byte text.
std::string typedText(wchar_t typed) {
  if (typed < 0x80) return std::string(1, static_cast<char>(typed));
  char byte = 0;
  BOOL lossy = FALSE;
  // With room for one byte, a character that needs two makes the call fail, and lossy reports one
  // replaced by the default character. Both give empty text rather than a wrong letter.
  if (::WideCharToMultiByte(CP_ACP, 0, &typed, 1, &byte, 1, nullptr, &lossy) != 1 || lossy) return {};
  return std::string(1, byte);
}

}  // namespace

Win32Peer::~Win32Peer() {
  if (window) {
    // Messages of the teardown reach no form any more.
    ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    ::DestroyWindow(window);  // its children, menu and tooltip go with it
  }
  // GDI objects don't go with the window. They are deleted after it, when no paint can use them
  // any more.
  for (PlacedButton& placed : buttons)
    if (placed.glyph) ::DeleteObject(placed.glyph);
  if (font) ::DeleteObject(font);
  if (boldFont) ::DeleteObject(boldFont);
  // This touches the images, so they must still exist when the peer is destroyed.
  for (PlacedPicture& placed : pictures) placed.image->OnCanvasChanged = nullptr;
}

// Null before WM_NCCREATE has stored the peer and after ~Win32Peer has cleared it. A picture
// window keeps its TImage in the same slot, which is why PictureProc asks with its parent.
Win32Peer* PeerOf(HWND window) {
  return reinterpret_cast<Win32Peer*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
}

Win32Peer* PeerOf(TForm& form) { return dynamic_cast<Win32Peer*>(form.peer.get()); }

// RealiseForm creates the window with these styles and OuterSizeFor computes the frame from them,
// so both must use this function. WS_CLIPCHILDREN keeps the form's background from being painted
// over pictures and buttons.
DWORD FormStyle(const TForm& form) {
  switch (form.BorderStyle) {
    case TBorderStyle::bsSingle: return WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    case TBorderStyle::bsDialog: return WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    case TBorderStyle::bsSizeable: return WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
  }
  return WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
}

DWORD FormExStyle(const TForm& form) { return form.BorderStyle == TBorderStyle::bsDialog ? WS_EX_DLGMODALFRAME : 0; }

SIZE OuterSizeFor(const TForm& form) {
  // The client area starts at 0, 0 and the frame grows outwards, so left and top turn negative:
  // 320 by 200 that becomes -3, -22, 323, 203 gives 326 by 225.
  RECT rect{0, 0, form.ClientWidth(), form.ClientHeight()};
  ::AdjustWindowRectEx(&rect, FormStyle(form), form.Menu.empty() ? FALSE : TRUE, FormExStyle(form));
  return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

// Needs the peer's window and fonts, and must run again when a caption changes, as FormChanged
// does, because hit tests rely on the stored sizes.
void MeasureLabels(Win32Peer& peer) {
  ::HDC dc = ::GetDC(peer.window);
  for (PlacedLabel& placed : peer.labels) {
    std::wstring text = WideDisplay(placed.label->Caption());
    ::HGDIOBJ old = ::SelectObject(dc, labelFont(peer, *placed.label));
    SIZE size{0, 0};
    TEXTMETRICW metrics{};
    ::GetTextMetricsW(dc, &metrics);
    if (!text.empty()) ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    placed.label->Width = std::max<int>(size.cx, 1);
    // An empty caption still gets the height of a line, and the width is at least 1, so no label
    // has an empty rectangle.
    placed.label->Height = std::max<int>(size.cy, metrics.tmHeight);
    ::SelectObject(dc, old);
  }
  ::ReleaseDC(peer.window, dc);
}

void RegisterWindowClasses() {
  static const bool registered = [] {
    INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_WIN95_CLASSES};
    ::InitCommonControlsEx(&controls);
    WNDCLASSEXW form{};
    form.cbSize = sizeof form;
    form.lpfnWndProc = FormProc;
    form.hInstance = instance();
    form.hIcon = programIcon(::GetSystemMetrics(SM_CXICON));
    form.hIconSm = programIcon(::GetSystemMetrics(SM_CXSMICON));
    form.hCursor = ::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    form.lpszClassName = kFormClass;
    ::RegisterClassExW(&form);
    WNDCLASSEXW picture{};
    picture.cbSize = sizeof picture;
    // A device context of its own: the frames shown through it between
    // paints keep its state instead of resetting a cached one each time.
    picture.style = CS_OWNDC;
    picture.lpfnWndProc = PictureProc;
    picture.hInstance = instance();
    picture.hCursor = form.hCursor;
    picture.lpszClassName = kPictureClass;
    ::RegisterClassExW(&picture);
    return true;
  }();
  (void)registered;
}

Win32Peer& RealiseForm(TForm& form) {
  // A form keeps one peer, so a second call returns the existing window with its contents.
  if (Win32Peer* existing = PeerOf(form)) return *existing;
  RegisterWindowClasses();
  auto peer = std::make_unique<Win32Peer>();
  // CreateWindowExW sends messages before it returns, and FormProc needs the form to handle them.
  peer->form = &form;
  HWND owner = nullptr;
  // The main form's window, once it exists, owns the other forms: they stay above it, and RunModal
  // disables it while a dialog is open.
  if (TForm* main = Application().MainForm(); main && main != &form)
    if (Win32Peer* mainPeer = PeerOf(*main)) owner = mainPeer->window;
  SIZE outer = OuterSizeFor(form);
  std::wstring caption = Wide(form.Caption);
  peer->window = ::CreateWindowExW(FormExStyle(form), kFormClass, caption.c_str(), FormStyle(form), CW_USEDEFAULT,
                                   CW_USEDEFAULT, outer.cx, outer.cy, owner, nullptr, instance(), peer.get());
  // Until the move into form.peer the unique_ptr holds everything, so an exception on the way
  // destroys whatever was already made.
  if (!peer->window) throw EOutOfResources(SOutOfResources);
  peer->font = designFont(false);
  peer->boldFont = designFont(true);
  buildMenu(form, *peer);
  RECT client{0, 0, form.ClientWidth(), form.ClientHeight()};
  // Children are placed before MeasureLabels, which goes through the labels collected here; the
  // fonts above must exist by then too.
  placeChildren(form, *peer, 0, 0, client);
  MeasureLabels(*peer);
  // Taken before the move empties the pointer. The peer itself stays at its address, so the one
  // stored in the window remains valid.
  Win32Peer& ref = *peer;
  form.peer = std::move(peer);
  return ref;
}

LRESULT CALLBACK FormProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    return ::DefWindowProcW(window, message, wParam, lParam);
  }
  Win32Peer* peer = PeerOf(window);
  if (!peer || !peer->form) return ::DefWindowProcW(window, message, wParam, lParam);
  TForm& form = *peer->form;
  switch (message) {
    case WM_ACTIVATE:
      if (LOWORD(wParam) != WA_INACTIVE && form.Visible()) form.Activate();
      return 0;
    case WM_CLOSE:
      if (&form == Application().MainForm()) {
        // A close request ("End task", the close button) ends the program,
        // also while a menu's or a dialog's loop runs: those loops end first.
        ::EndMenu();
        RunGuarded([] { Application().Terminate(); });
        CloseMessageBoxes();
        return 0;
      }
      RunGuarded([&] { form.Close(); });
      return 0;
    case WM_COMMAND:
      if (lParam == 0 && HIWORD(wParam) == 0) {
        size_t id = LOWORD(wParam);
        if (id >= 1 && id <= peer->commands.size()) {
          peer->commands[id - 1]->Click();
        }
        return 0;
      }
      if (HIWORD(wParam) == BN_CLICKED) {
        for (PlacedButton& placed : peer->buttons)
          if (placed.window == reinterpret_cast<HWND>(lParam)) placed.button->Click();
        ::SetFocus(window);  // keys stay with the form
        return 0;
      }
      break;
    case WM_KEYDOWN: {
      int key = static_cast<int>(wParam);
      peer->lastVirtualKey = key;
      unsigned shift = shiftState() & ~unsigned(ssAlt);
      form.HandleKeyDown(key, shift);
      return 0;
    }
    case WM_CHAR: {
      TKeyEvent event;
      event.key = peer->lastVirtualKey;
      event.text = typedText(static_cast<wchar_t>(wParam));
      event.shift = shiftState();
      if (char typed = CharacterOf(event)) form.HandleKeyPress(typed);
      return 0;
    }
    case WM_ERASEBKGND: {
      RECT client{};
      ::GetClientRect(window, &client);
      HBRUSH brush = ::CreateSolidBrush(systemColor(form.Color));
      ::FillRect(reinterpret_cast<::HDC>(wParam), &client, brush);
      ::DeleteObject(brush);
      return 1;
    }
    case WM_PAINT: {
      PAINTSTRUCT paint{};
      ::HDC dc = ::BeginPaint(window, &paint);
      RunGuarded([&] { paintForm(*peer, dc); });
      ::EndPaint(window, &paint);
      return 0;
    }
    case WM_DRAWITEM:
      drawButton(*peer, *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
      return TRUE;
    case WM_SETCURSOR:
      if (LOWORD(lParam) == HTCLIENT && reinterpret_cast<HWND>(wParam) == window) {
        POINT point{};
        ::GetCursorPos(&point);
        ::ScreenToClient(window, &point);
        if (clickableLabelAt(*peer, point)) {
          ::SetCursor(::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_HAND)));
          return TRUE;
        }
      }
      break;
    case WM_LBUTTONUP: {
      POINT point{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
      if (TLabel* label = clickableLabelAt(*peer, point)) label->Click();
      return 0;
    }
    default: break;
  }
  return ::DefWindowProcW(window, message, wParam, lParam);
}

namespace {
// The canvas area the control shows: the canvas keeps the size of its first
// paint, the control may be smaller since.
RECT shownCanvas(const TImage& image) {
  return RECT{0, 0, std::min(image.CanvasWidth(), image.Width), std::min(image.CanvasHeight(), image.Height)};
}

// Copies `part` of the canvas to the control. The canvas holds a whole frame
// whenever a paint runs (frames are built in this thread between messages),
// so the part shown is always of one frame.
void showCanvasPart(const TImage& image, const uint32_t* pixels, ::HDC dc, const RECT& part) {
  RECT canvas = shownCanvas(image), area{};
  if (!::IntersectRect(&area, &part, &canvas)) return;
  const int stride = image.CanvasWidth();
  const int width = area.right - area.left, height = area.bottom - area.top;
  // A bitmap of the part's rows at the canvas's stride: its first row is the
  // part's top row, so no source row offset (counted from the bottom for a
  // bottom-up bitmap) comes into play.
  const BITMAPINFO info = topDown32(stride, height);
  ::SetDIBitsToDevice(dc, area.left, area.top, width, height, area.left, 0, 0, height,
                      pixels + static_cast<size_t>(area.top) * stride, &info, DIB_RGB_COLORS);
}
}  // namespace

void ShowUnshownPart(PlacedPicture& placed) {
  RECT part = placed.unshown;
  placed.unshown = RECT{};
  const uint32_t* pixels = placed.image->Pixels();
  if (::IsRectEmpty(&part) || !pixels) return;
  // The window's cached device context: no paint message, no update region,
  // and the system clips to what of the control is visible.
  if (::HDC dc = ::GetDC(placed.window)) {
    showCanvasPart(*placed.image, pixels, dc, part);
    ::ReleaseDC(placed.window, dc);
  }
}

RECT ChangedPartShown(TImage& image) {
  const TRect changed = image.TakeChangedRect();
  RECT part{changed.Left, changed.Top, changed.Right, changed.Bottom}, canvas = shownCanvas(image), shown{};
  if (changed.IsEmpty() || !::IntersectRect(&shown, &part, &canvas)) return RECT{};
  return shown;
}

LRESULT CALLBACK PictureProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    return ::DefWindowProcW(window, message, wParam, lParam);
  }
  auto* image = reinterpret_cast<TImage*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  switch (message) {
    case WM_ERASEBKGND: return 1;  // the paint covers every pixel
    case WM_PAINT: {
      PAINTSTRUCT paint{};
      ::HDC dc = ::BeginPaint(window, &paint);
      Win32Peer* peer = PeerOf(::GetParent(window));
      PlacedPicture* placed = nullptr;
      if (peer)
        for (PlacedPicture& p : peer->pictures)
          if (p.window == window) placed = &p;
      // An expose is a repaint request of the control (the first one starts
      // the animation); a change of the canvas only needs it shown again.
      // The flag is cleared before the picture draws: what it draws asks for
      // one more paint, which only shows it (not a paint loop).
      const bool expose = placed && !placed->canvasChanged;
      if (placed) placed->canvasChanged = false;
      if (image && expose) image->Paint();
      const uint32_t* pixels = image ? image->Pixels() : nullptr;
      if (pixels) {
        showCanvasPart(*image, pixels, dc, paint.rcPaint);
      } else {
        RECT client{};
        ::GetClientRect(window, &client);
        ::FillRect(dc, &client, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
      }
      ::EndPaint(window, &paint);
      return 0;
    }
    case WM_LBUTTONDOWN:
      ::SetFocus(::GetParent(window));
      return 0;
    default: break;
  }
  return ::DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace pellux::win32

#pragma once
// What the parts of the Windows UI backend share: the window classes and
// the record a form keeps of its window. Every handler the message loop
// runs goes through RunGuarded (platform/ui/handler_guard.h): nothing is
// thrown through the system's frames.
#include "platform/win32/windows_api.h"

#include <string>
#include <vector>

#include "platform/ui/application.h"
#include "platform/ui/controls.h"
#include "platform/ui/handler_guard.h"

namespace pellux::win32 {

// Text for the system: UTF-8 of our own, and payload text (single-byte) as
// the ANSI code page reads it.
std::wstring Wide(const std::string& utf8);
std::wstring WideDisplay(const std::string& raw);

// The icon resource a program of ours carries (app/windows/program.rc.in);
// the forms' windows show it.
inline constexpr int kProgramIconResource = 1;

// Registered once per process.
extern const wchar_t* const kFormClass;
extern const wchar_t* const kPictureClass;
extern const wchar_t* const kRequestClass;
void RegisterWindowClasses();
// The program is ending: the system's message boxes of the GUI thread return.
void CloseMessageBoxes();

// The form's window and what is drawn in it. Child controls are placed in
// client coordinates (the menu bar is outside the client area).
struct PlacedLabel {
  TLabel* label;
  int x, y;     // client position of the text
  RECT clip;    // the inside of the parent panel (or the client area)
};
struct PlacedPanel {
  TPanel* panel;
  RECT bounds;
};
struct PlacedPicture {
  TImage* image;
  HWND window;
  bool canvasChanged;  // the next paint only shows the canvas again
  RECT unshown;        // changed by the requests being serviced, shown after them
};
struct PlacedButton {
  TSpeedButton* button;
  HWND window;
  ::HBITMAP glyph;       // 32-bit top-down copy of the button's glyph
  std::wstring hint;   // kept alive for the tooltip
};

struct Win32Peer : TForm::Peer {
  ~Win32Peer() override;

  TForm* form = nullptr;
  HWND window = nullptr;
  HWND tooltip = nullptr;
  HFONT font = nullptr;
  HFONT boldFont = nullptr;
  std::vector<TMenuItem*> commands;  // menu command id - 1
  std::vector<PlacedLabel> labels;
  std::vector<PlacedPanel> panels;
  std::vector<PlacedPicture> pictures;
  std::vector<PlacedButton> buttons;
  int lastVirtualKey = 0;
};

// The peer of a form's window, or null.
Win32Peer* PeerOf(HWND window);
Win32Peer* PeerOf(TForm& form);

// Creates the form's window (hidden) with its menu and child controls.
Win32Peer& RealiseForm(TForm& form);
// Window styles for a form's border.
DWORD FormStyle(const TForm& form);
DWORD FormExStyle(const TForm& form);
// The outer size whose client area (below the menu bar) is the form's
// client size.
SIZE OuterSizeFor(const TForm& form);
// Measures the labels in their fonts (labels size themselves to their text).
void MeasureLabels(Win32Peer& peer);

// The part of the picture's canvas drawn on since the last call, in the
// control's coordinates, within what the control shows (empty when none).
RECT ChangedPartShown(TImage& image);
// Copies the picture's unshown part to its window at once and empties it.
void ShowUnshownPart(PlacedPicture& placed);

LRESULT CALLBACK FormProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK PictureProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Message boxes through the system's own, with our captions and icons.
TModalResult RunMessageBox(HWND owner, const std::string& text, const std::string& caption, TMsgDlgKind kind,
                           TMsgDlgButtons buttons);

}  // namespace pellux::win32

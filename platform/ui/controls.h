#pragma once
// Windows and controls as the viewer's forms describe them. These objects
// hold the state and events; the linked backend (FLTK, or the headless one
// tests use) makes them visible and feeds user input back into them.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/types.h"
#include "platform/gdi/graphic.h"

namespace pellux {

class TForm;
class TCanvas;

using TNotifyEvent = std::function<void(void* sender)>;

// Key codes after the original system's virtual keys, for the few we name.
enum : int {
  vkBack = 8,
  vkTab = 9,
  vkReturn = 13,
  vkEscape = 27,
  vkSpace = 32,
  vkLeft = 37,
  vkUp = 38,
  vkRight = 39,
  vkDown = 40,
  vkF1 = 112,
  vkF5 = 116,
};

enum TShiftFlag : unsigned { ssShift = 1, ssAlt = 2, ssCtrl = 4 };

struct TFontStyle {
  bool bold = false;
};

// A child control at a position relative to its parent.
class TControl {
public:
  explicit TControl(TControl* parent = nullptr);
  virtual ~TControl();
  TControl(const TControl&) = delete;
  TControl& operator=(const TControl&) = delete;

  TControl* Parent() const { return parent_; }
  const std::vector<TControl*>& Children() const { return children_; }
  TForm* OwnerForm();

  TRect BoundsRect() const { return Rect(Left, Top, Left + Width, Top + Height); }
  void SetBounds(int left, int top, int width, int height);

  int Left = 0, Top = 0, Width = 0, Height = 0;
  std::string Name;

private:
  TControl* parent_;
  std::vector<TControl*> children_;
};

// Static text; sizes itself to its text. Caption is raw single-byte text.
class TLabel : public TControl {
public:
  using TControl::TControl;
  void SetCaption(const std::string& caption);
  const std::string& Caption() const { return caption_; }
  TFontStyle Font;
  TColor FontColor = clBlack;
  TNotifyEvent OnClick;
  // Input from the backend, like every entry point below that runs a
  // handler: what escapes the handler is shown in the exception box.
  void Click();

private:
  std::string caption_;
};

enum class TBevelKind { bvNone, bvLowered, bvRaised };

class TPanel : public TControl {
public:
  using TControl::TControl;
  TBevelKind BevelOuter = TBevelKind::bvRaised;
};

// A flat button with a 24-bit glyph (RGB bytes, row-major, top row first).
class TSpeedButton : public TControl {
public:
  using TControl::TControl;
  int GlyphWidth = 0, GlyphHeight = 0;
  std::vector<uint8_t> GlyphRGB;
  std::string Hint;
  bool ShowHint = false;
  TNotifyEvent OnClick;
  void Click();
};

// The picture control: one 32-bit canvas for the control's life, in which
// its graphic is drawn; every change of the canvas is shown.
class TImage : public TControl {
public:
  explicit TImage(TControl* parent);
  ~TImage() override;

  TPicture& Picture() { return picture_; }
  TCanvas& Canvas();
  bool Stretch = false;
  bool Center = false;

  // Where the graphic is drawn: the whole area when stretched, else the
  // graphic's own size, centred when Center is on (offsets may be negative).
  TRect DestRect() const;
  // Repaint request of the control: draws the graphic into the canvas. A
  // graphic whose draw failed is not drawn again until it changes: the
  // control shows its background instead, and the error is shown once.
  void Paint();
  // Follows a size change before the first paint: the canvas is made then,
  // at the control's size, cleared to `background`.
  void Resize(TColor background);

  // Called when the canvas content changed; the backend shows it.
  std::function<void()> OnCanvasChanged;
  // The canvas pixels, 0x00RRGGBB per pixel, top row first; null before
  // anything was drawn.
  const uint32_t* Pixels() const;
  // Size of the canvas those pixels make (0 x 0 before it exists).
  int CanvasWidth() const;
  int CanvasHeight() const;
  // The part of the canvas drawn on since the last call (empty when none).
  TRect TakeChangedRect();

private:
  TPicture picture_;
  std::unique_ptr<TCanvas> canvas_;
  TColor background_ = clBlack;
  bool painted_ = false;
  bool drawFailed_ = false;
};

struct TMenuItem {
  std::string Name;
  std::string Caption;  // '&' marks the mnemonic
  TNotifyEvent OnClick;
  std::vector<TMenuItem> Items;
  // The command, from the backend's menu.
  void Click();
};

enum class TBorderStyle { bsSingle, bsDialog, bsSizeable };
enum class TPosition { poDesigned, poScreenCenter };

// Platform frame added to the client size to give a window's outer size.
inline constexpr int kNominalFrameWidth = 8;
inline constexpr int kNominalFrameHeight = 32;

class TForm : public TControl {
public:
  TForm();
  ~TForm() override;

  std::string Caption;
  TBorderStyle BorderStyle = TBorderStyle::bsSingle;
  TPosition Position = TPosition::poScreenCenter;
  TColor Color = clBlack;
  std::vector<TMenuItem> Menu;  // the menu bar; empty for none

  // The client area excludes the menu bar. Outer size = client + nominal frame.
  int ClientWidth() const { return Width - kNominalFrameWidth; }
  int ClientHeight() const { return Height - kNominalFrameHeight; }
  void SetClientSize(int width, int height);
  void SetOuterSize(int width, int height);

  TNotifyEvent OnActivate;
  TNotifyEvent OnDestroy;
  std::function<void(void* sender, char& key)> OnKeyPress;
  std::function<void(void* sender, int& key, unsigned shift)> OnKeyDown;

  void Show();
  void ShowModal();
  void Close();
  bool Visible() const { return visible_; }
  bool Closing() const { return closing_; }

  // Input from the backend.
  void Activate();
  void HandleKeyDown(int key, unsigned shift);
  void HandleKeyPress(char key);
  // A key as the backends deliver it: key-down, then, while the form is
  // still open, the character the key produces (keys.h), if any.
  void HandleKeyEvent(const struct TKeyEvent& key);
  // Runs OnDestroy once; the owner calls it before the form goes away.
  void Destroy();

  // The backend's own record of this form (window, widgets).
  struct Peer {
    virtual ~Peer() = default;
  };
  std::unique_ptr<Peer> peer;
  bool modal = false;

protected:
  // Lays children out after a size change; forms override.
  virtual void Resized() {}

private:
  friend class TApplication;
  bool visible_ = false;
  bool closing_ = false;
  bool destroyed_ = false;
};

}  // namespace pellux

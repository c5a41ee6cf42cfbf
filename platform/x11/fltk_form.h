#pragma once
// A form on FLTK: its window, its menu bar, and the widgets that show our
// controls (the picture area, literal text labels, the bevelled panel and
// the picture button).
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Menu_Item.H>
#include <FL/Fl_Widget.H>
#include <FL/Fl_Window.H>

#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/types.h"
#include "platform/ui/controls.h"
#include "platform/x11/xlib_desktop.h"

namespace pellux {

class TImage;
class TLabel;
class TSpeedButton;

class TImageArea : public Fl_Widget {
public:
  TImageArea(TImage& image, int x, int y, int w, int h);
  void draw() override;
  // A canvas change waiting for the next drawing goes to the window now,
  // without the toolkit's drawing set-up; false when this cannot be done
  // (other damage, a hidden window, pixels that need converting).
  bool ShowChangeNow();

private:
  // The canvas part to show, inside both the canvas and the widget: all of
  // it, or what changed.
  TRect shownArea(bool whole, const TRect& changed) const;

  TImage& image_;
  std::vector<unsigned char> rgb_;
};

// Draws its text literally: no symbol or shortcut markers.
class TLiteralLabel : public Fl_Widget {
public:
  // Drawn inside `clip` (the parent panel's inside), as child windows are.
  TLiteralLabel(TLabel& label, int x, int y, int clipX, int clipY, int clipW, int clipH);
  void draw() override;
  int handle(int event) override;
  void refresh();

private:
  TLabel& label_;
  std::string text_;
  int clipX_, clipY_, clipW_, clipH_;
};

// The ordinary speed button: a raised bevel, sunken while pushed with the
// glyph a pixel down and right; it takes no keyboard focus.
class TGlyphButton : public Fl_Button {
public:
  TGlyphButton(TSpeedButton& button, int x, int y);
  void draw() override;

private:
  TSpeedButton& button_;
  std::unique_ptr<Fl_RGB_Image> glyph_;
  std::string tooltip_;
};

// Shows every picture area's waiting canvas change at once; a window whose
// only damage that was is left with none, so the next drawing pass skips it.
void ShowCanvasChangesNow();

// The toolkit's menu bar, whose texts wait for the font configuration: it is
// the window's last child, drawn after the picture is on the screen.
class TFormMenuBar : public Fl_Menu_Bar {
public:
  using Fl_Menu_Bar::Fl_Menu_Bar;
  void draw() override;
  int handle(int event) override;
};

// The window of a form; its keys go to the form as virtual keys.
class TFormWindow : public Fl_Window {
public:
  TFormWindow(TForm& form, int w, int h) : Fl_Window(w, h), form_(form) {}

  int handle(int event) override;

private:
  TForm& form_;
};

// What the backend keeps of a form it has shown.
struct FltkPeer : TForm::Peer {
  std::unique_ptr<TFormWindow> window;
  std::vector<Fl_Menu_Item> menuItems;
  std::vector<std::string> menuLabels;
  std::vector<TLiteralLabel*> labels;
  std::vector<TImageArea*> images;
  std::unique_ptr<TFramePlacement> placement;  // goes before the window
};

// Height of the form's menu bar (none without a menu).
int MenuBarHeight(const TForm& form);
// The form's menu as the toolkit's items; the peer holds their labels.
void BuildMenu(TForm& form, FltkPeer& peer);
// Widgets for the children of `control`, placed from (originX, originY)
// and clipped to its inside; the current FLTK group owns them.
void AddChildren(TControl& control, FltkPeer& peer, int originX, int originY, int clipW, int clipH);

}  // namespace pellux

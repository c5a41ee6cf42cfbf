#include "platform/x11/fltk_form.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include "platform/core/ansi_text.h"
#include "platform/ui/application.h"
#include "platform/ui/keys.h"
#include "platform/x11/xlib_canvas_display.h"
#include "platform/x11/xlib_display_opening.h"
#include "platform/ui/controls.h"

namespace pellux {

TImageArea::TImageArea(TImage& image, int x, int y, int w, int h) : Fl_Widget(x, y, w, h), image_(image) {}

void TImageArea::draw() {
  // An expose or first show is a paint request of the control and shows the
  // whole canvas; a change of the canvas shows what was drawn on.
  const bool whole = (damage() & ~FL_DAMAGE_USER1) != 0;
  if (whole) image_.Paint();
  const TRect changed = image_.TakeChangedRect();
  const uint32_t* pixels = image_.Pixels();
  if (!pixels || std::min(image_.CanvasWidth(), w()) <= 0 || std::min(image_.CanvasHeight(), h()) <= 0) {
    fl_rectf(x(), y(), w(), h(), FL_BLACK);
    return;
  }
  const TRect area = shownArea(whole, changed);
  if (area.IsEmpty()) return;
  if (ShowCanvasArea(pixels, area, x(), y(), fl_window)) return;
  // A visual that needs other pixels: converted, in one image call.
  const int stride = image_.CanvasWidth();
  rgb_.resize(static_cast<size_t>(area.Width()) * area.Height() * 3);
  unsigned char* out = rgb_.data();
  for (int yy = area.Top; yy < area.Bottom; ++yy) {
    const uint32_t* src = pixels + static_cast<size_t>(yy) * stride;
    for (int xx = area.Left; xx < area.Right; ++xx) {
      uint32_t p = src[xx];
      *out++ = static_cast<unsigned char>(p >> 16);
      *out++ = static_cast<unsigned char>(p >> 8);
      *out++ = static_cast<unsigned char>(p);
    }
  }
  fl_draw_image(rgb_.data(), x() + area.Left, y() + area.Top, area.Width(), area.Height(), 3, 0);
}

TRect TImageArea::shownArea(bool whole, const TRect& changed) const {
  const int w = std::min(image_.CanvasWidth(), this->w());
  const int h = std::min(image_.CanvasHeight(), this->h());
  if (w <= 0 || h <= 0) return TRect{};
  if (whole) return Rect(0, 0, w, h);
  return Rect(std::max(changed.Left, 0), std::max(changed.Top, 0), std::min(changed.Right, w),
              std::min(changed.Bottom, h));
}

bool TImageArea::ShowChangeNow() {
  if (damage() != FL_DAMAGE_USER1 || !window() || !window()->shown()) return false;
  const uint32_t* pixels = image_.Pixels();
  if (!pixels || !CanShowCanvasDirectly(pixels)) return false;
  const TRect area = shownArea(false, image_.TakeChangedRect());
  if (!area.IsEmpty()) ShowCanvasArea(pixels, area, x(), y(), fl_xid(window()));
  clear_damage();
  return true;
}

namespace {
// True when nothing but picture areas' canvas changes is waiting in `group`,
// all of them now shown.
bool showCanvasChanges(Fl_Group& group) {
  bool onlyCanvases = true;
  for (int i = 0; i < group.children(); ++i) {
    Fl_Widget* child = group.child(i);
    if (!child->damage()) continue;
    if (auto* area = dynamic_cast<TImageArea*>(child)) {
      onlyCanvases &= area->ShowChangeNow();
    } else if (auto* inner = child->as_group(); inner && !inner->as_window() && child->damage() == FL_DAMAGE_CHILD) {
      if (showCanvasChanges(*inner))
        inner->clear_damage();
      else
        onlyCanvases = false;
    } else {
      onlyCanvases = false;
    }
  }
  return onlyCanvases;
}
}  // namespace

void ShowCanvasChangesNow() {
  for (Fl_Window* window = Fl::first_window(); window; window = Fl::next_window(window))
    if (window->damage() == FL_DAMAGE_CHILD && showCanvasChanges(*window)) window->clear_damage();
}

namespace {
// Close to the 8-point dialog font of the designs.
constexpr int kLabelFontSize = 11;
}  // namespace

TLiteralLabel::TLiteralLabel(TLabel& label, int x, int y, int clipX, int clipY, int clipW, int clipH)
    : Fl_Widget(x, y, 1, 1), label_(label), clipX_(clipX), clipY_(clipY), clipW_(clipW), clipH_(clipH) {
  refresh();
}

void TLiteralLabel::refresh() {
  text_ = DisplayText(label_.Caption());
  AwaitFontConfiguration();
  fl_font(label_.Font.bold ? FL_HELVETICA_BOLD : FL_HELVETICA, kLabelFontSize);
  int tw = 0, th = 0;
  fl_measure(text_.c_str(), tw, th, 0);
  size(std::max(tw, 1), std::max(th, 14));
  label_.Width = w();
  label_.Height = h();
  redraw();
}

void TLiteralLabel::draw() {
  AwaitFontConfiguration();
  fl_font(label_.Font.bold ? FL_HELVETICA_BOLD : FL_HELVETICA, kLabelFontSize);
  TColor c = label_.FontColor;
  fl_color(RedOf(c), GreenOf(c), BlueOf(c));
  fl_push_clip(clipX_, clipY_, clipW_, clipH_);
  // The plain form of fl_draw shows the text as it is.
  fl_draw(text_.c_str(), static_cast<int>(text_.size()), x(), y() + fl_height() - fl_descent());
  fl_pop_clip();
}

int TLiteralLabel::handle(int event) {
  if (!label_.OnClick) return Fl_Widget::handle(event);
  switch (event) {
    case FL_ENTER:
      fl_cursor(FL_CURSOR_HAND);
      return 1;
    case FL_LEAVE:
      fl_cursor(FL_CURSOR_DEFAULT);
      return 1;
    case FL_PUSH:
      return 1;
    case FL_RELEASE:
      if (Fl::event_inside(this)) label_.Click();
      return 1;
    default:
      return Fl_Widget::handle(event);
  }
}

TGlyphButton::TGlyphButton(TSpeedButton& button, int x, int y)
    : Fl_Button(x, y, button.Width, button.Height), button_(button) {
  clear_visible_focus();
  if (!button.GlyphRGB.empty())
    glyph_ = std::make_unique<Fl_RGB_Image>(button.GlyphRGB.data(), button.GlyphWidth, button.GlyphHeight, 3);
  if (button.ShowHint) {
    tooltip_ = DisplayText(button.Hint);
    tooltip(tooltip_.c_str());
  }
  callback([](Fl_Widget*, void* data) { static_cast<TSpeedButton*>(data)->Click(); }, &button_);
}

namespace {
// The system's push-button edge colours (highlight, light, shadow, dark
// shadow), as the Windows viewer draws them.
constexpr Fl_Color kHighlight = 0xFFFFFF00, kLight = 0xE3E3E300, kShadow = 0xA6A6A600, kDarkShadow = 0x6A6A6A00;

// One ring of the bevel: top and left in one colour, bottom and right in another.
void bevelRing(int x, int y, int w, int h, Fl_Color topLeft, Fl_Color bottomRight) {
  fl_color(topLeft);
  fl_xyline(x, y, x + w - 2);
  fl_yxline(x, y, y + h - 2);
  fl_color(bottomRight);
  fl_xyline(x, y + h - 1, x + w - 1);
  fl_yxline(x + w - 1, y, y + h - 1);
}
}  // namespace

void TGlyphButton::draw() {
  const bool pushed = value() != 0;
  fl_color(window() ? window()->color() : color());
  fl_rectf(x(), y(), w(), h());
  if (pushed) {
    bevelRing(x(), y(), w(), h(), kDarkShadow, kHighlight);
    bevelRing(x() + 1, y() + 1, w() - 2, h() - 2, kShadow, kLight);
  } else {
    bevelRing(x(), y(), w(), h(), kHighlight, kDarkShadow);
    bevelRing(x() + 1, y() + 1, w() - 2, h() - 2, kLight, kShadow);
  }
  if (glyph_) {
    const int shift = pushed ? 1 : 0;
    glyph_->draw(x() + (w() - glyph_->w()) / 2 + shift, y() + (h() - glyph_->h()) / 2 + shift);
  }
}

// The form's window, its menu bar and its children.

namespace {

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

void menuCallback(Fl_Widget*, void* data) {
  auto* item = static_cast<TMenuItem*>(data);
  item->Click();
}

}  // namespace

int TFormWindow::handle(int event) {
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

void TFormMenuBar::draw() {
  AwaitFontConfiguration();
  Fl_Menu_Bar::draw();
}

int TFormMenuBar::handle(int event) {
  // A click or a key opens a menu, which measures text; the events of the
  // window's showing must not wait.
  if (event == FL_PUSH || event == FL_RELEASE || event == FL_DRAG || event == FL_SHORTCUT || event == FL_KEYBOARD)
    AwaitFontConfiguration();
  return Fl_Menu_Bar::handle(event);
}

int MenuBarHeight(const TForm& form) { return form.Menu.empty() ? 0 : 25; }

void BuildMenu(TForm& form, FltkPeer& peer) {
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

void AddChildren(TControl& control, FltkPeer& peer, int originX, int originY, int clipW, int clipH) {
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
    AddChildren(*child, peer, x, y, child->Width, child->Height);
  }
}

}  // namespace pellux

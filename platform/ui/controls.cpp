#include "platform/ui/controls.h"

#include <algorithm>

#include "platform/ui/application.h"
#include "platform/ui/handler_guard.h"
#include "platform/ui/keys.h"

namespace pellux {

TControl::TControl(TControl* parent) : parent_(parent) {
  if (parent_) parent_->children_.push_back(this);
}

TControl::~TControl() {
  if (parent_) {
    auto& siblings = parent_->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  }
  // Children are not owned: they may outlive this control as roots, and without the reset their
  // destructors would reach into a destroyed parent.
  for (TControl* child : children_) child->parent_ = nullptr;
}

TForm* TControl::OwnerForm() {
  TControl* at = this;
  while (at->parent_) at = at->parent_;
  return dynamic_cast<TForm*>(at);
}

void TControl::SetBounds(int left, int top, int width, int height) {
  Left = left;
  Top = top;
  Width = width;
  Height = height;
}

void TLabel::Click() {
  RunGuarded([this] {
    if (OnClick) OnClick(this);
  });
}

void TSpeedButton::Click() {
  RunGuarded([this] {
    if (OnClick) OnClick(this);
  });
}

void TMenuItem::Click() {
  RunGuarded([this] {
    if (OnClick) OnClick(this);
  });
}

void TLabel::SetCaption(const std::string& caption) {
  caption_ = caption;
  if (TForm* form = OwnerForm(); form && form->Visible()) Application().Backend().FormChanged(*form);
}

TForm::TForm() {
  SetOuterSize(kNominalFrameWidth, kNominalFrameHeight);
  // The first window created is the application's main window.
  if (!Application().MainForm()) Application().SetMainForm(this);
}

TForm::~TForm() {
  Destroy();
  if (Application().MainForm() == this) Application().SetMainForm(nullptr);
}

void TForm::SetClientSize(int width, int height) { SetOuterSize(width + kNominalFrameWidth, height + kNominalFrameHeight); }

void TForm::SetOuterSize(int width, int height) {
  // A window is capped at the screen's work area.
  TRect work = Application().Backend().WorkArea();
  width = std::min(width, work.Width());
  height = std::min(height, work.Height());
  // The lower bound is applied last and so beats the work area: SetOuterSize(5, 20) gives 8 x 32,
  // a client area of 0 x 0.
  Width = std::max(width, kNominalFrameWidth);
  Height = std::max(height, kNominalFrameHeight);
  Resized();
  if (visible_) Application().Backend().FormChanged(*this);
}

void TForm::Show() {
  closing_ = false;
  visible_ = true;
  // Activation decides the picture's placement before the first paint.
  Activate();
  Application().Backend().ShowForm(*this);
}

void TForm::ShowModal() {
  if (Application().Terminated()) return;
  closing_ = false;
  visible_ = true;
  modal = true;
  Activate();
  Application().Backend().RunModal(*this);
  modal = false;
  // The window underneath becomes active again.
  if (TForm* main = Application().MainForm(); main && main != this && main->Visible()) main->Activate();
}

void TForm::Close() {
  if (!visible_) return;
  closing_ = true;
  visible_ = false;
  Application().Backend().HideForm(*this);
}

void TForm::Activate() {
  RunGuarded([this] {
    if (OnActivate) OnActivate(this);
  });
}

void TForm::HandleKeyDown(int key, unsigned shift) {
  RunGuarded([&] {
    if (OnKeyDown) OnKeyDown(this, key, shift);
  });
}

void TForm::HandleKeyPress(char key) {
  RunGuarded([&] {
    if (OnKeyPress) OnKeyPress(this, key);
  });
}

void TForm::HandleKeyEvent(const TKeyEvent& key) {
  // Alt is masked out of what the handler sees. A key changed by the handler changes only
  // HandleKeyDown's copy, so the character below still comes from the event.
  HandleKeyDown(key.key, key.shift & (ssShift | ssCtrl));
  if (!Visible()) return;
  if (char ch = CharacterOf(key)) HandleKeyPress(ch);
}

void TForm::Destroy() {
  if (destroyed_) return;
  // Set before the handler runs, so a Destroy call from inside OnDestroy returns at once. The peer
  // goes last and is still there for the handler.
  destroyed_ = true;
  if (OnDestroy) OnDestroy(this);
  peer.reset();
}

}  // namespace pellux

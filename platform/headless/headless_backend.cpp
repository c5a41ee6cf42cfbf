/*
 * Stands in for a display: showing a form or message only records it, and callbacks play the
 * user's part. Application owns the choice of backend, and Headless reaches the current one to
 * read the records and set the callbacks. Each loop, message box and message pump also serves the
 * GUI request queue, so threads waiting on it get their turn.
 */
#include "platform/headless/headless_backend.h"

#include "platform/ui/application.h"
#include "platform/ui/controls.h"

namespace pellux {

std::unique_ptr<TUiBackend> CreateUiBackend() { return std::make_unique<THeadlessBackend>(); }

// The cast is unchecked, so the application's current backend must be a THeadlessBackend.
THeadlessBackend& Headless() { return static_cast<THeadlessBackend&>(Application().Backend()); }

void ResetHeadless() { Application().ResetBackend(); }

namespace {
// Walks the whole control tree, painting an image before the controls inside it.
void paintImages(TControl& control) {
  for (TControl* child : control.Children()) {
    if (auto* image = dynamic_cast<TImage*>(child)) image->Paint();
    paintImages(*child);
  }
}
}  // namespace

void THeadlessBackend::ShowForm(TForm& form) {
  // Keeps a bare pointer, added again at each showing; it is no use once the form is destroyed.
  shownForms.push_back(&form);
  if (form.Position == TPosition::poScreenCenter) {
    // Centres in the work area: a form 400 wide in 1280 gets left = 0 + 880 / 2 = 440. The form's
    // own Left and Top stay unchanged.
    int left = workArea.Left + (workArea.Width() - form.Width) / 2;
    int top = workArea.Top + (workArea.Height() - form.Height) / 2;
    lastShownBounds = Rect(left, top, left + form.Width, top + form.Height);
  } else {
    lastShownBounds = Rect(form.Left, form.Top, form.Left + form.Width, form.Top + form.Height);
  }
  paintImages(form);
}

void THeadlessBackend::HideForm(TForm&) {}

void THeadlessBackend::RunModal(TForm& form) {
  ShowForm(form);
  if (onModal) onModal(form);
  // Ends the modal run even when onModal left the form open or is not set.
  if (form.Visible()) form.Close();
}

void THeadlessBackend::Run(TForm& mainForm) {
  mainForm.Show();
  // Without onLoop there is nothing to wait for, so the loop is skipped.
  while (mainForm.Visible() && onLoop) {
    ServiceGuiRequests();
    if (!onLoop()) break;
  }
  ServiceGuiRequests();
}

void THeadlessBackend::FormChanged(TForm&) {}

void THeadlessBackend::ImageChanged(TImage&) { ++imageChanges; }

void THeadlessBackend::ProcessMessages() { ServiceGuiRequests(); }

TModalResult THeadlessBackend::ShowMessageBox(const std::string& text, const std::string& caption, TMsgDlgKind kind,
                                          TMsgDlgButtons buttons) {
  messages.push_back({text, caption, kind, buttons});
  // Runs before answers is read, so the callback can still queue the reply to this very message.
  if (onMessage) onMessage(messages.back());
  ServiceGuiRequests();  // a nested loop serves the request queue too
  if (answers.empty()) return mrOk;
  TModalResult answer = answers.front();
  answers.pop_front();
  return answer;
}

void THeadlessBackend::OpenWebAddress(const std::string& address) { openedAddresses.push_back(address); }

}  // namespace pellux

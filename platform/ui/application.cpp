#include "platform/ui/application.h"

#include "platform/ui/controls.h"

namespace pellux {

TApplication& TApplication::Instance() {
  static TApplication instance;
  return instance;
}

TApplication::TApplication() = default;

TUiBackend& TApplication::Backend() {
  if (!backend_) backend_ = CreateUiBackend();
  return *backend_;
}

void TApplication::ResetBackend() {
  backend_.reset();
  mainForm_ = nullptr;
}

void TApplication::Run(TForm& mainForm) {
  if (!mainForm_) mainForm_ = &mainForm;
  Backend().Run(mainForm);
}

void TApplication::ProcessMessages() { Backend().ProcessMessages(); }

void TApplication::ShowMessage(const std::string& text) {
  Backend().ShowMessageBox(text, title_, TMsgDlgKind::mtPlain, mbOK);
}

TModalResult TApplication::ShowMessageBox(const std::string& text, const std::string& caption, TMsgDlgKind kind,
                                      TMsgDlgButtons buttons) {
  return Backend().ShowMessageBox(text, caption, kind, buttons);
}

std::string TApplication::ExceptionBoxText(const std::string& message) {
  if (!message.empty() && message.back() == '.') return message;
  return message + ".";
}

void TApplication::ShowException(const std::exception& error) {
  Backend().ShowMessageBox(ExceptionBoxText(error.what()), title_, TMsgDlgKind::mtError, mbOK);
}

}  // namespace pellux

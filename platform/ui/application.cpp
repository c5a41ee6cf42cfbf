#include "platform/ui/application.h"

#include "platform/core/errors.h"
#include "platform/threads/gui_queue.h"
#include "platform/ui/controls.h"

namespace pellux {

TApplication& TApplication::Instance() {
  static TApplication instance;
  return instance;
}

TApplication::TApplication() {
  // Errors of queued steps that no worker waits for are the GUI thread's.
  TGuiThreadQueue::SetErrorHandler([](std::exception_ptr error) { Instance().HandleException(error); });
}

TUiBackend& TApplication::Backend() {
  if (!backend_) backend_ = CreateUiBackend();
  return *backend_;
}

void TApplication::ResetBackend() {
  backend_.reset();
  mainForm_ = nullptr;
  terminated_ = false;
}

void TApplication::Run(TForm& mainForm) {
  if (!mainForm_) mainForm_ = &mainForm;
  if (terminated_) return;
  Backend().Run(mainForm);
}

void TApplication::Terminate() {
  terminated_ = true;
  if (mainForm_) mainForm_->Close();
}

void TApplication::ProcessMessages() { Backend().ProcessMessages(); }

void TApplication::ShowMessage(const std::string& text) { ShowMessageBox(text, title_, TMsgDlgKind::mtPlain, mbOK); }

TModalResult TApplication::ShowMessageBox(const std::string& text, const std::string& caption, TMsgDlgKind kind,
                                      TMsgDlgButtons buttons) {
  // Ending: nobody is asked anything any more.
  if (terminated_) return mrCancel;
  return Backend().ShowMessageBox(text, caption, kind, buttons);
}

std::string TApplication::ExceptionBoxText(const std::string& message) {
  if (!message.empty() && message.back() == '.') return message;
  return message + ".";
}

void TApplication::ShowException(const std::exception& error) {
  ShowMessageBox(ExceptionBoxText(error.what()), title_, TMsgDlgKind::mtError, mbOK);
}

void TApplication::HandleException(std::exception_ptr error) noexcept {
  if (!error) return;
  try {
    try {
      std::rethrow_exception(error);
    } catch (const EAbort&) {
      // The silent exception ends an operation without a word.
    } catch (const std::exception& known) {
      ShowException(known);
    } catch (...) {
      ShowException(Exception("Unknown exception"));
    }
  } catch (...) {
    // The box itself failed (no memory, no display): nothing more to show.
  }
}

}  // namespace pellux

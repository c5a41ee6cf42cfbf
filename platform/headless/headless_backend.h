#pragma once
// The backend tests link: nothing is displayed; dialogs, shown forms and
// opened addresses are recorded, and the test drives the loops.
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/application.h"

namespace pellux {

struct TRecordedMessage {
  std::string text;
  std::string caption;
  TMsgDlgKind kind;
  TMsgDlgButtons buttons;
};

class THeadlessBackend : public TUiBackend {
public:
  void ShowForm(TForm& form) override;
  void HideForm(TForm& form) override;
  void RunModal(TForm& form) override;
  void Run(TForm& mainForm) override;
  void FormChanged(TForm& form) override;
  void ImageChanged(TImage& image) override;
  void ProcessMessages() override;
  TModalResult ShowMessageBox(const std::string& text, const std::string& caption, TMsgDlgKind kind,
                          TMsgDlgButtons buttons) override;
  void OpenWebAddress(const std::string& address) override;
  TRect WorkArea() override { return workArea; }

  // What happened.
  std::vector<TRecordedMessage> messages;
  std::vector<std::string> openedAddresses;
  std::vector<TForm*> shownForms;
  int imageChanges = 0;
  // Where each form was put when shown (outer rectangle).
  TRect lastShownBounds;

  // How the test answers and drives.
  TRect workArea = Rect(0, 0, 1280, 1024);
  std::deque<TModalResult> answers;              // answers for message boxes; mrOk when empty
  std::function<void(TForm&)> onModal;           // runs while a modal form is up
  std::function<bool()> onLoop;                  // main loop step; false ends the loop
  std::function<void(const TRecordedMessage&)> onMessage;
};

// The headless backend of the running program (tests only).
THeadlessBackend& Headless();
// Drops the current backend so the next case starts from a fresh one.
void ResetHeadless();

}  // namespace pellux

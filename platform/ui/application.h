#pragma once
// The application object: message loop, dialogs, the standard exception box
// and the screen. The work is done by the backend linked into the program.
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/canvas.h"
#include "platform/gdi/types.h"

namespace pellux {

class TForm;
class TImage;

// A picture standing for the program: 0xAARRGGBB per pixel, top row first.
struct TIconImage {
  int Width = 0;
  int Height = 0;
  std::vector<uint32_t> Argb;
};

// How the desktop names the program's windows and draws them in task bars
// and switchers. Empty parts are left to the backend.
struct TProgramIdentity {
  std::string Name;       // the instance name, lower case
  std::string ClassName;  // the class, capitalised
  std::vector<TIconImage> Icons;
};

enum class TMsgDlgKind { mtPlain, mtError, mtInformation };
enum TMsgDlgButtons { mbOK = 1, mbOKCancel = 2 };
enum TModalResult { mrNone = 0, mrOk = 1, mrCancel = 2 };

// What a backend provides. One is linked into each program.
class TUiBackend {
public:
  virtual ~TUiBackend() = default;
  virtual void ShowForm(TForm& form) = 0;
  virtual void HideForm(TForm& form) = 0;
  // Shows the form and runs a nested loop until it closes.
  virtual void RunModal(TForm& form) = 0;
  // Runs the main loop until the main form closes.
  virtual void Run(TForm& mainForm) = 0;
  // Caption, size or layout of a shown form changed.
  virtual void FormChanged(TForm& form) = 0;
  // The picture control's canvas changed and must be shown again.
  virtual void ImageChanged(TImage& image) = 0;
  // Handles pending input and requests, then returns.
  virtual void ProcessMessages() = 0;
  // Modal message box; text and caption are shown literally.
  virtual TModalResult ShowMessageBox(const std::string& text, const std::string& caption, TMsgDlgKind kind,
                                  TMsgDlgButtons buttons) = 0;
  // Hands a checked web address to the system's handler.
  virtual void OpenWebAddress(const std::string& address) = 0;
  // The part of the screen windows may cover.
  virtual TRect WorkArea() = 0;
  virtual int ScreenBitsPerPixel() { return 32; }
  // The pixels of a picture control's canvas, width x height; a backend may
  // keep them where its display reads them without a copy.
  virtual std::unique_ptr<TPixelStore> CreatePixelStore(int width, int height) {
    return MakeHeapPixelStore(width, height);
  }
};

// Defined by the linked backend.
std::unique_ptr<TUiBackend> CreateUiBackend();

class TApplication {
public:
  static TApplication& Instance();

  // The title used as the caption of message boxes and the exception box.
  const std::string& Title() const { return title_; }
  void SetTitle(std::string title) { title_ = std::move(title); }

  // Set before the first window is shown.
  const TProgramIdentity& Identity() const { return identity_; }
  void SetIdentity(TProgramIdentity identity) { identity_ = std::move(identity); }

  TUiBackend& Backend();
  void Run(TForm& mainForm);
  void ProcessMessages();

  // Plain message dialog: no icon, the title as caption, OK.
  void ShowMessage(const std::string& text);
  TModalResult ShowMessageBox(const std::string& text, const std::string& caption, TMsgDlgKind kind,
                          TMsgDlgButtons buttons);
  // The standard exception box: the message with a full stop added when it
  // has none, the title as caption, error icon, OK.
  void ShowException(const std::exception& error);
  static std::string ExceptionBoxText(const std::string& message);
  // An exception that escaped a handler of the GUI thread: shown in the
  // exception box (EAbort, the silent exception, is not), then the program
  // goes on. Nothing escapes from here.
  void HandleException(std::exception_ptr error) noexcept;

  TForm* MainForm() const { return mainForm_; }
  void SetMainForm(TForm* form) { mainForm_ = form; }

  // Ends the program through its normal close: the main form closes, open
  // dialogs and message boxes return, and the main loop does not start or
  // ends. GUI thread only.
  void Terminate();
  bool Terminated() const { return terminated_; }

  // Tests swap in a fresh backend between cases.
  void ResetBackend();

private:
  TApplication();
  std::string title_ = "Pellux Executable Viewer";
  TProgramIdentity identity_;
  std::unique_ptr<TUiBackend> backend_;
  TForm* mainForm_ = nullptr;
  bool terminated_ = false;
};

inline TApplication& Application() { return TApplication::Instance(); }

// Runs the steps worker threads handed to the GUI thread; every loop of a
// backend (main, modal, message boxes) calls it.
void ServiceGuiRequests();
// Tells the backend's loop to wake and call ServiceGuiRequests (set by the
// backend; may be called from any thread).
void SetGuiWakeHook(std::function<void()> wake);

}  // namespace pellux

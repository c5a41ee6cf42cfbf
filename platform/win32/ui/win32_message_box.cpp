// Message boxes, the standard exception box and text for the system.
#include "platform/win32/ui/win32_ui.h"

#include "platform/win32/wide_text.h"

namespace pellux::win32 {

std::wstring Wide(const std::string& utf8) { return WideFromUtf8(utf8); }

std::wstring WideDisplay(const std::string& raw) { return WideFromAnsi(raw); }

namespace {
bool ValidUtf8(const std::string& text) {
  return ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), nullptr,
                               0) > 0;
}
// Messages carry our own texts and paths (UTF-8) or names read from a
// package (single-byte text of the author's system).
std::wstring WideMessage(const std::string& text) {
  return text.empty() || ValidUtf8(text) ? Wide(text) : WideDisplay(text);
}
}  // namespace

TModalResult RunMessageBox(HWND owner, const std::string& text, const std::string& caption, TMsgDlgKind kind,
                           TMsgDlgButtons buttons) {
  UINT style = buttons == mbOKCancel ? MB_OKCANCEL : MB_OK;
  if (kind == TMsgDlgKind::mtError) style |= MB_ICONERROR;
  if (kind == TMsgDlgKind::mtInformation) style |= MB_ICONINFORMATION;
  // Without a window of ours yet (start-up), the box still holds up the thread.
  if (!owner) style |= MB_TASKMODAL;
  // Texts are shown literally: the box has no markup.
  std::wstring wideText = WideMessage(text);
  std::wstring wideCaption = WideMessage(caption);
  int answer = ::MessageBoxW(owner, wideText.c_str(), wideCaption.c_str(), style);
  return answer == IDOK ? mrOk : answer == IDCANCEL ? mrCancel : mrNone;
}

}  // namespace pellux::win32

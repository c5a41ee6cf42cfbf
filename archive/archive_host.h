#pragma once
// What the archive component needs from the application around it: the
// error message dialog and a turn for the application's pending messages.
// Both are plain hooks so the component stays free of any toolkit.
#include <functional>
#include <string>

namespace pellux {

struct TArchiveHost {
  // Shows `text` in a message dialog with an error icon, the caption
  // `caption` and one OK button. Default: writes "caption: text" to stderr.
  std::function<void(const std::string& caption, const std::string& text)> ShowErrorDialog;
  // Lets the application process its pending messages. Default: nothing.
  std::function<void()> ProcessMessages;

  TArchiveHost();
};

}  // namespace pellux

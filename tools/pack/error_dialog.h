#pragma once
// A message for someone who started pellux-pack from a file manager, where
// nobody reads standard error: a message box of the system's, or of the first
// dialog program found on PATH (zenity, kdialog, xmessage).
#include <string>

namespace pellux {

// False when no dialog could be shown (no display, no dialog program).
bool ShowErrorDialog(const std::string& title, const std::string& message);

}  // namespace pellux

#pragma once
#include <string>

#include "platform/ui/application.h"

namespace pellux {

// A modal message box of our own, so that the caption, the icon and the
// text (shown literally) are exactly what the caller gave.
TModalResult RunFltkMessageBox(const std::string& text, const std::string& caption, TMsgDlgKind kind,
                               TMsgDlgButtons buttons);

}  // namespace pellux

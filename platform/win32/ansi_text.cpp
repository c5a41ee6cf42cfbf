#include "platform/core/ansi_text.h"

#include "platform/win32/wide_text.h"

namespace pellux {

// The payload's texts were written in the ANSI code page of the author's
// system; show them as this system reads that code page.
std::string DisplayText(const std::string& raw) { return win32::Utf8FromWide(win32::WideFromAnsi(raw)); }

}  // namespace pellux

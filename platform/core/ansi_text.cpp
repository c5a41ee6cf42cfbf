#include "platform/core/ansi_text.h"

#include <cstdint>

#include "platform/core/utf8.h"
#include "platform/core/windows_1252.h"

namespace pellux {

std::string DisplayText(const std::string& raw) {
  std::string out;
  for (unsigned char c : raw) {
    if (c == 0) break;
    uint32_t cp = c;
    if (c >= 0x80 && c <= 0x9F) cp = kWindows1252HighControls[c - 0x80] ? kWindows1252HighControls[c - 0x80] : 0xFFFD;
    AppendUtf8(out, cp);
  }
  return out;
}

}  // namespace pellux

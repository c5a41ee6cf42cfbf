#include "platform/core/ansi_text.h"

#include <cstdint>

#include "platform/core/windows_1252.h"

namespace pellux {

namespace {
void appendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}
}  // namespace

std::string DisplayText(const std::string& raw) {
  std::string out;
  for (unsigned char c : raw) {
    if (c == 0) break;
    uint32_t cp = c;
    if (c >= 0x80 && c <= 0x9F) cp = kWindows1252HighControls[c - 0x80] ? kWindows1252HighControls[c - 0x80] : 0xFFFD;
    appendUtf8(out, cp);
  }
  return out;
}

}  // namespace pellux

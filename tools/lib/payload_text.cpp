#include "tools/lib/payload_text.h"

#include <algorithm>
#include <cstdio>

#include "platform/core/utf8.h"
#include "platform/core/windows_1252.h"

namespace pellux {

namespace {
// The next code point of `text` from `at`, advancing `at`; -1 for bytes
// that are not UTF-8 (overlong forms and surrogates included).
int32_t NextCodePoint(const std::string& text, size_t& at) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  const uint8_t lead = byte(at);
  int length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
  if (length == 0 || at + static_cast<size_t>(length) > text.size()) return -1;
  int32_t cp = length == 1 ? lead : lead & (0x7F >> length);
  for (int i = 1; i < length; ++i) {
    const uint8_t next = byte(at + static_cast<size_t>(i));
    if ((next & 0xC0) != 0x80) return -1;
    cp = cp << 6 | (next & 0x3F);
  }
  static constexpr int32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kLeast[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
  at += static_cast<size_t>(length);
  return cp;
}

std::optional<uint8_t> Windows1252Byte(int32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<uint8_t>(cp);
  for (int i = 0; i < 32; ++i)
    if (kWindows1252HighControls[i] != 0 && kWindows1252HighControls[i] == cp) return static_cast<uint8_t>(0x80 + i);
  return std::nullopt;
}
}  // namespace

std::optional<Windows1252Text> Windows1252FromUtf8(const std::string& utf8) {
  Windows1252Text out;
  for (size_t at = 0; at < utf8.size();) {
    const size_t start = at;
    const int32_t cp = NextCodePoint(utf8, at);
    if (cp < 0) return std::nullopt;
    if (const auto byte = Windows1252Byte(cp)) {
      out.bytes += static_cast<char>(*byte);
      continue;
    }
    out.bytes += '?';
    const std::string character = utf8.substr(start, at - start);
    if (std::find(out.missing.begin(), out.missing.end(), character) == out.missing.end())
      out.missing.push_back(character);
  }
  return out;
}

std::string ShownPayloadText(const std::vector<uint8_t>& bytes) {
  std::string text;
  for (uint8_t b : bytes) {
    const bool unassigned = b >= 0x80 && b <= 0x9F && kWindows1252HighControls[b - 0x80] == 0;
    if (b < 32 || b == 127 || b == '\\' || unassigned) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", b);
      text += escaped;
    } else {
      AppendUtf8(text, b >= 0x80 && b <= 0x9F ? kWindows1252HighControls[b - 0x80] : b);
    }
  }
  return text;
}

std::string CharacterName(const std::string& utf8) {
  size_t at = 0;
  const int32_t cp = utf8.empty() ? -1 : NextCodePoint(utf8, at);
  char code[16];
  std::snprintf(code, sizeof code, "U+%04X", cp < 0 ? 0xFFFD : static_cast<unsigned>(cp));
  return std::string(code) + " '" + utf8 + "'";
}

}  // namespace pellux

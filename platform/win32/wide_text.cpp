/*
 * Converts text between UTF-16 and the UTF-8 or ANSI bytes used elsewhere, measuring each result
 * before filling it.
 */
#include "platform/win32/wide_text.h"

#include "platform/win32/windows_api.h"

#include <cstring>

namespace pellux::win32 {

namespace {
std::wstring WideFrom(unsigned codePage, const char* text, size_t size) {
  // The system call rejects a zero length, so empty text returns early.
  if (size == 0) return {};
  int n = ::MultiByteToWideChar(codePage, 0, text, static_cast<int>(size), nullptr, 0);
  // A failed measurement gives n = 0 and so an empty string.
  std::wstring out(static_cast<size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) ::MultiByteToWideChar(codePage, 0, text, static_cast<int>(size), out.data(), n);
  return out;
}
}  // namespace

std::wstring WideFromUtf8(const std::string& text) { return WideFrom(CP_UTF8, text.data(), text.size()); }

std::string Utf8FromWide(const std::wstring& text) {
  if (text.empty()) return {};
  int size = static_cast<int>(text.size());
  int n = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, out.data(), n, nullptr, nullptr);
  return out;
}

std::wstring WideFromAnsi(const std::string& raw) {
  // The size bounds the scan, so "ab\0cd" converts 2 bytes and text without a zero converts whole.
  return WideFrom(CP_ACP, raw.data(), ::strnlen(raw.data(), raw.size()));
}

}  // namespace pellux::win32

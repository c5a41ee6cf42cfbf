/*
 * Each conversion calls the Windows API twice, first to measure and then to fill a string of
 * exactly that size. Empty text, or a failed measurement, gives an empty string.
 */
#pragma once
// UTF-8 to and from the system's wide characters, for file names and texts.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>

namespace pellux::platform_sound {

inline std::wstring MciWide(const std::string& text) {
  // Empty text skips the call, which treats a length of zero as an error. The explicit length also
  // keeps a terminating null out of the count.
  int n = text.empty() ? 0 : ::MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
  std::wstring out(size_t(n > 0 ? n : 0), L'\0');
  if (n > 0) ::MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), out.data(), n);
  return out;
}

inline std::string MciUtf8(const std::wstring& text) {
  int n = text.empty() ? 0 : ::WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(size_t(n > 0 ? n : 0), '\0');
  if (n > 0) ::WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

}  // namespace pellux::platform_sound

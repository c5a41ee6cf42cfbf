#pragma once
// Text at the system's edge: our strings are UTF-8, the system's calls take
// UTF-16, and payload texts are single-byte text in the ANSI code page.
#include <string>

namespace pellux::win32 {

std::wstring WideFromUtf8(const std::string& text);
std::string Utf8FromWide(const std::wstring& text);
// Up to the first zero byte, converted from the system's ANSI code page.
std::wstring WideFromAnsi(const std::string& raw);

}  // namespace pellux::win32

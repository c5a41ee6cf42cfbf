#pragma once
// Which system a viewer copy is for, read from its executable headers.
#include <cstdint>
#include <string>
#include <vector>

namespace pellux {

// "Windows PE32 i386 GUI program", "Linux ELF 64-bit x86-64 program", ...;
// "unknown executable format" for anything else. Reads only within `image`.
std::string DescribeExecutable(const std::vector<uint8_t>& image);

// Whether `image` is one of our viewers: a program of a known format that
// carries the viewer's window class name.
bool IsViewerProgram(const std::vector<uint8_t>& image);
// Whether the image is a Windows program.
bool IsWindowsProgram(const std::vector<uint8_t>& image);

}  // namespace pellux

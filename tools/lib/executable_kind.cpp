#include "tools/lib/executable_kind.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string_view>

namespace pellux {

namespace {
// Does no bounds check; callers test the image size before they read.
uint32_t Le(const std::vector<uint8_t>& b, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | b[at + size_t(i)];
  return v;
}

// The two formats number their machines differently, so the flag picks the table. Unlisted codes
// are shown as a decimal number.
std::string Machine(uint32_t code, bool pe) {
  if (pe) {
    switch (code) {
      case 0x14C: return "i386";
      case 0x8664: return "x86-64";
      case 0xAA64: return "ARM64";
    }
  } else {
    switch (code) {
      case 3: return "i386";
      case 62: return "x86-64";
      case 183: return "AArch64";
      case 40: return "ARM";
    }
  }
  return "machine " + std::to_string(code);
}

std::string DescribePe(const std::vector<uint8_t>& b) {
  if (b.size() < 0x40) return {};
  size_t pe = Le(b, 0x3C, 4);
  // Comparing pe with the size first keeps the subtraction from wrapping. The 24 bytes are
  // signature and file header; 70 reaches the end of the subsystem field at offset 68.
  if (pe > b.size() || b.size() - pe < 24 + 70 || std::memcmp(&b[pe], "PE\0\0", 4) != 0) return {};
  std::string machine = Machine(Le(b, pe + 4, 2), true);
  size_t optional = pe + 24;
  uint32_t magic = Le(b, optional, 2);
  std::string format = magic == 0x10B ? "PE32" : magic == 0x20B ? "PE32+" : "PE";
  uint32_t subsystem = Le(b, optional + 68, 2);
  std::string kind = subsystem == 2 ? "GUI program" : subsystem == 3 ? "console program" : "program";
  return "Windows " + format + " " + machine + " " + kind;
}

std::string DescribeElf(const std::vector<uint8_t>& b) {
  // Only little-endian files pass, because Le would read the machine field of others with its
  // bytes swapped.
  if (b.size() < 20 || std::memcmp(b.data(), "\x7f" "ELF", 4) != 0 || b[5] != 1) return {};
  std::string bits = b[4] == 1 ? "32-bit" : b[4] == 2 ? "64-bit" : "";
  return "Linux ELF " + bits + " " + Machine(Le(b, 18, 2), false) + " program";
}
}  // namespace

std::string DescribeExecutable(const std::vector<uint8_t>& image) {
  if (std::string pe = DescribePe(image); !pe.empty()) return pe;
  if (std::string elf = DescribeElf(image); !elf.empty()) return elf;
  return "unknown executable format";
}

bool IsWindowsProgram(const std::vector<uint8_t>& image) {
  return DescribeExecutable(image).rfind("Windows ", 0) == 0;
}

bool IsViewerProgram(const std::vector<uint8_t>& image) {
  if (DescribeExecutable(image) == "unknown executable format") return false;
  const auto holds = [&image](std::string_view text) {
    return std::search(image.begin(), image.end(), std::boyer_moore_horspool_searcher(text.begin(), text.end())) !=
           image.end();
  };
  // The tools link the viewer's window too (they play presentations as it
  // does), so its class alone does not make a viewer: a program with the
  // tool library in it carries this text, which the viewer never links.
  static constexpr std::string_view kToolLibraryMark = "Pellux tool library: builds, reads and plays presentations";
  return holds("PelluxViewer") && !holds(kToolLibraryMark);
}

}  // namespace pellux

// The module file name of the running program, in wide characters.
#include "platform/win32/windows_api.h"

#include <vector>

#include "platform/os/own_executable.h"
#include "platform/win32/wide_text.h"

namespace pellux {

std::unique_ptr<TFileStream> OpenOwnExecutable() {
  return std::make_unique<TFileStream>(OwnExecutablePath(), kOwnFileMode);
}

std::string OwnExecutablePath() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    if (n < buffer.size()) return win32::Utf8FromWide(std::wstring(buffer.data(), n));
    if (buffer.size() >= 32768) return {};
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace pellux

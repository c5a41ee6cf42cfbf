// The module file name of the running program, in wide characters.
#include "platform/win32/windows_api.h"

#include <vector>

#include "platform/core/errors.h"
#include "platform/os/file_mapping.h"
#include "platform/os/own_executable.h"
#include "platform/win32/wide_text.h"

namespace pellux {

std::unique_ptr<TFileStream> OpenOwnExecutable() {
  return std::make_unique<TFileStream>(OwnExecutablePath(), kOwnFileMode);
}

TSharedBytes MapOwnExecutablePart(TStream& file, int64_t offset, int64_t size) {
  // The system locks a running image against writes; OpenOwnExecutable's
  // share mode keeps writers out of the file it opened, and a mapped view
  // keeps the file from being cut below it.
  const auto* opened = dynamic_cast<const TFileStream*>(&file);
  if (!opened || opened->FileName().empty() || opened->FileName() != OwnExecutablePath()) return nullptr;
  try {
    return TFileMapping::Map(*opened, offset, size);
  } catch (const Exception&) {
    return nullptr;
  }
}

std::string OwnExecutablePath() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    // A path that doesn't fit fills the buffer and returns its size, so only a smaller n is a
    // whole path; 260 characters grow to 520, then 1040.
    if (n < buffer.size()) return win32::Utf8FromWide(std::wstring(buffer.data(), n));
    if (buffer.size() >= 32768) return {};
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace pellux

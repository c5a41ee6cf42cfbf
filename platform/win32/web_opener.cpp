// The shell's "open" verb: the user's default handler for web addresses.
#include "platform/win32/windows_api.h"
#include <shellapi.h>

#include "platform/core/web_address.h"
#include "platform/os/web_opener.h"
#include "platform/win32/wide_text.h"

namespace pellux {

bool OpenInWebHandler(const std::string& checkedAddress) {
  if (checkedAddress.empty() || CheckedWebAddress(checkedAddress) != checkedAddress) return false;
  std::wstring address = win32::WideFromUtf8(checkedAddress);
  // Values above 32 mean the shell took the address.
  auto result = reinterpret_cast<intptr_t>(::ShellExecuteW(nullptr, L"open", address.c_str(), L"", nullptr, SW_SHOWNORMAL));
  return result > 32;
}

}  // namespace pellux

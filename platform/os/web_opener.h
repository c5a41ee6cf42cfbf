#pragma once
// Handing a web address to the desktop's own handler (the user's browser).
#include <string>

namespace pellux {

// Opens an address that CheckedWebAddress (platform/core/web_address.h)
// accepted, with no shell and no command line in between, and returns at
// once. False when the address is not such an address or the handler could
// not be started.
bool OpenInWebHandler(const std::string& checkedAddress);

}  // namespace pellux

#pragma once
// The system's own wording of an error.
#include <string>

namespace pellux {

// The system's text for an errno value, "" when it has none.
std::string ErrorNumberText(int code);

// Raises EOutOfResources when `ok` is false: the system's text for errno, or
// "Out of system resources" when there is none. Returns normally otherwise.
void CheckSystemCall(bool ok);

}  // namespace pellux

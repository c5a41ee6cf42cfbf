#pragma once
// The system's own wording of an error.
#include <string>

namespace pellux {

// The system's text for an errno value, "" when it has none.
std::string ErrorNumberText(int code);

}  // namespace pellux

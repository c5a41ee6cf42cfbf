#pragma once
// Which texts may be handed to the desktop's web handler.
#include <string>

namespace pellux {

// A web address fit to hand to the system's handler: http:// or https://
// (ASCII case-insensitive), or "www." which gets "http://"; no whitespace,
// control characters or NUL. Returns "" for anything else.
std::string CheckedWebAddress(const std::string& text);

}  // namespace pellux

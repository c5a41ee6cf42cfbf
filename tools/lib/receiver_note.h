#pragma once
// What build tells its user to pass on to whoever receives a presentation.
#include <cstdint>
#include <string>
#include <vector>

namespace pellux {

// The closing lines of build for a presentation written to path, whose file
// begins with head (a few kilobytes are enough): the system it runs on, from
// the viewer's own headers, and, for a Linux program, that a copy received by
// mail or download must be made executable first.
std::string ReceiverNote(const std::string& path, const std::vector<uint8_t>& head);

}  // namespace pellux

#pragma once
// What build tells its user to pass on to whoever receives a presentation.
#include <cstdint>
#include <string>
#include <vector>

namespace pellux {

// The closing lines of build for a presentation written to path, whose file
// begins with head: the kind of computer it runs on (from the program's own
// header) and, for Linux programs, that a copy received by mail or download
// must be made executable first.
std::string ReceiverNote(const std::string& path, const std::vector<uint8_t>& head);

}  // namespace pellux

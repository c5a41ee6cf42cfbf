#pragma once
// File dates and the local calendar.
#include <ctime>
#include <string>

namespace pellux {

// The last modification moment of the file at `path`; false when there is no
// such file or it is a folder.
bool FileModificationTime(const std::string& path, std::time_t& moment);
// The local calendar time of a moment; false when the system cannot convert it.
bool ToLocalTime(std::time_t moment, std::tm& local);

}  // namespace pellux

#pragma once
// Packed file dates: FAT date in the high 16 bits (years since 1980, month,
// day), FAT time in the low 16 bits (hours, minutes, seconds / 2), local time.
#include <cstdint>
#include <ctime>
#include <string>

namespace pellux {

// The packed form of a moment; seconds are rounded down to an even number.
// Moments before 1980 or after 2107 have no packed form and give -1.
int32_t DateTimeToFileDate(std::time_t moment);

// The modification time of the file at `path` in packed form, -1 when there
// is no such file (or it is a directory).
int32_t FileAge(const std::string& path);

// True when `path` names an existing file that is not a directory.
bool FileExists(const std::string& path);

}  // namespace pellux

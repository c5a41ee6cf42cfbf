/*
 * Turns a moment, or a file's modification time, into the packed local-time date, with -1 for
 * every failure.
 */
#include "archive/file_date.h"

#include "platform/os/file_info.h"

namespace pellux {

int32_t DateTimeToFileDate(std::time_t moment) {
  std::tm local{};
  if (!ToLocalTime(moment, local)) return -1;
  const int year = local.tm_year + 1900;
  if (year < 1980 || year > 2107) return -1;
  const uint32_t date = (static_cast<uint32_t>(year - 1980) << 9) | (static_cast<uint32_t>(local.tm_mon + 1) << 5) |
                        static_cast<uint32_t>(local.tm_mday);
  // A leap second (tm_sec 60) would carry into the minute field: keep it at 59.
  const int seconds = local.tm_sec > 59 ? 59 : local.tm_sec;
  const uint32_t time = (static_cast<uint32_t>(local.tm_hour) << 11) | (static_cast<uint32_t>(local.tm_min) << 5) |
                        static_cast<uint32_t>(seconds / 2);
  // From 2044 the year offset reaches 64 and sets bit 31, so valid dates turn negative. None
  // equals -1, as that needs month 15, so test for -1 exactly.
  return static_cast<int32_t>((date << 16) | time);
}

int32_t FileAge(const std::string& path) {
  std::time_t moment = 0;
  if (!FileModificationTime(path, moment)) return -1;
  return DateTimeToFileDate(moment);
}

bool FileExists(const std::string& path) {
  std::time_t moment = 0;
  return FileModificationTime(path, moment);
}

}  // namespace pellux

/*
 * Reads a file's last write time and converts moments to local time.
 */
#include "platform/win32/windows_api.h"

#include "platform/os/file_info.h"
#include "platform/win32/wide_text.h"

namespace pellux {

bool FileModificationTime(const std::string& path, std::time_t& moment) {
  WIN32_FILE_ATTRIBUTE_DATA info{};
  // A directory counts as a failure, like an empty path, and the caller's moment is left
  // untouched.
  if (path.empty() || !::GetFileAttributesExW(win32::WideFromUtf8(path).c_str(), GetFileExInfoStandard, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return false;
  // 100-nanosecond ticks since 1601 to seconds since 1970.
  ULARGE_INTEGER ticks{};
  ticks.LowPart = info.ftLastWriteTime.dwLowDateTime;
  ticks.HighPart = info.ftLastWriteTime.dwHighDateTime;
  // 116444736010000000 ticks make 11644473601 seconds, so moment is 1. For times before 1970 the
  // unsigned difference wraps, and the cast brings it back as a negative number.
  moment = static_cast<std::time_t>(ticks.QuadPart / 10000000ULL - 11644473600ULL);
  return true;
}

bool ToLocalTime(std::time_t moment, std::tm& local) { return localtime_s(&local, &moment) == 0; }

}  // namespace pellux

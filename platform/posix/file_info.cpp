/*
 * Reads a file's modification time with stat, which follows links, and converts moments through
 * localtime_r, which fills the caller's own buffer.
 */
#include "platform/os/file_info.h"

#include <sys/stat.h>

namespace pellux {

bool FileModificationTime(const std::string& path, std::time_t& moment) {
  struct stat info {};
  if (path.empty() || ::stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return false;
  moment = info.st_mtime;
  return true;
}

bool ToLocalTime(std::time_t moment, std::tm& local) { return localtime_r(&moment, &local) != nullptr; }

}  // namespace pellux

#include <cctype>
#include <cstring>

#include "tools/lib/video_writer.h"

namespace pellux {

bool VideoContainerOf(const std::string& path, TVideoContainer& container) {
  auto endsWith = [&](const char* ext) {
    const size_t n = std::strlen(ext);
    if (path.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
      if (std::tolower(static_cast<unsigned char>(path[path.size() - n + i])) != ext[i]) return false;
    return true;
  };
  if (endsWith(".mp4") || endsWith(".m4v")) container = TVideoContainer::vcMp4;
  else if (endsWith(".webm")) container = TVideoContainer::vcWebm;
  else return false;
  return true;
}

}  // namespace pellux

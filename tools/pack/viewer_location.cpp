#include "tools/pack/viewer_location.h"

#include <unistd.h>

#include "platform/os/services.h"
#include "tools/lib/native_path.h"

namespace pellux {

namespace {
#ifdef _WIN32
constexpr const char* kPathSeparators = "/\\";
constexpr const char* kViewerName = "pellux-viewer.exe";
#else
constexpr const char* kPathSeparators = "/";
constexpr const char* kViewerName = "pellux-viewer";
#endif
}  // namespace

std::string DefaultViewerPath() {
  std::string self = OwnExecutablePath();  // links resolved
  auto slash = self.find_last_of(kPathSeparators);
  std::string folder = slash == std::string::npos ? std::string(".") : self.substr(0, slash);
  std::string beside = folder + "/" + kViewerName;
  std::string installed = folder + "/" PELLUX_VIEWER_FROM_BINDIR "/" + kViewerName;
  for (const std::string& path : {beside, installed})
    if (ReadableFile(path)) return path;
  return beside;
}

}  // namespace pellux

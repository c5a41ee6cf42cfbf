// The kernel's link to the running program: /proc/self/exe.
#include "platform/os/own_executable.h"

#include <unistd.h>

#include <climits>
#include <vector>

namespace pellux {

std::unique_ptr<TFileStream> OpenOwnExecutable() {
  return std::make_unique<TFileStream>("/proc/self/exe", kOwnFileMode);
}

std::string OwnExecutablePath() {
  std::vector<char> buffer(PATH_MAX + 1);
  ssize_t n = ::readlink("/proc/self/exe", buffer.data(), PATH_MAX);
  if (n <= 0) return {};
  return std::string(buffer.data(), static_cast<size_t>(n));
}

}  // namespace pellux

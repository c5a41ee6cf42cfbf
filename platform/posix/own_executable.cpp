// The kernel's link to the running program: /proc/self/exe.
#include "platform/os/own_executable.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <climits>
#include <vector>

#include "platform/core/errors.h"
#include "platform/os/file_mapping.h"

namespace pellux {

std::unique_ptr<TFileStream> OpenOwnExecutable() {
  return std::make_unique<TFileStream>("/proc/self/exe", kOwnFileMode);
}

namespace {

// Whether `file` is the running program's image, which the kernel keeps
// from being written or cut (ETXTBSY) while it runs. Asked of the kernel
// rather than assumed, as a kernel that allows it would let a truncation
// take away mapped pages.
bool IsWriteProtectedImage(const TFileStream& file) {
  struct stat opened {};
  struct stat image {};
  if (::fstat(static_cast<int>(file.Handle()), &opened) != 0 || ::stat("/proc/self/exe", &image) != 0) return false;
  if (!S_ISREG(opened.st_mode) || opened.st_dev != image.st_dev || opened.st_ino != image.st_ino) return false;
  const int writer = ::open("/proc/self/exe", O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (writer >= 0) {
    ::close(writer);
    return false;
  }
  return errno == ETXTBSY;
}

}  // namespace

TSharedBytes MapOwnExecutablePart(TStream& file, int64_t offset, int64_t size) {
  const auto* opened = dynamic_cast<const TFileStream*>(&file);
  if (!opened || !IsWriteProtectedImage(*opened)) return nullptr;
  try {
    return TFileMapping::Map(*opened, offset, size);
  } catch (const Exception&) {
    return nullptr;
  }
}

std::string OwnExecutablePath() {
  std::vector<char> buffer(PATH_MAX + 1);
  ssize_t n = ::readlink("/proc/self/exe", buffer.data(), PATH_MAX);
  if (n <= 0) return {};
  return std::string(buffer.data(), static_cast<size_t>(n));
}

}  // namespace pellux

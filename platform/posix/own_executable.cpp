// The kernel's link to the running program: /proc/self/exe.
#include "platform/os/own_executable.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <vector>

#include "platform/core/errors.h"
#include "platform/os/file_mapping.h"

namespace pellux {

std::unique_ptr<TFileStream> OpenOwnExecutable() {
  return std::make_unique<TFileStream>("/proc/self/exe", kOwnFileMode);
}

namespace {

// Whether `file` is the running program's image, which the kernel refuses
// to let anyone write or cut while the program runs (ETXTBSY): a mapping of
// it keeps its pages. (Asking by a write-open of our own would show up as an
// attempt to change the file.)
bool IsRunningImage(const TFileStream& file) {
  struct stat opened {};
  struct stat image {};
  if (::fstat(static_cast<int>(file.Handle()), &opened) != 0 || ::stat("/proc/self/exe", &image) != 0) return false;
  return S_ISREG(opened.st_mode) && opened.st_dev == image.st_dev && opened.st_ino == image.st_ino;
}

}  // namespace

TSharedBytes MapOwnExecutablePart(TStream& file, int64_t offset, int64_t size) {
  const auto* opened = dynamic_cast<const TFileStream*>(&file);
  if (!opened || !IsRunningImage(*opened)) return nullptr;
  try {
    return TFileMapping::Map(*opened, offset, size);
  } catch (const Exception&) {
    return nullptr;
  }
}

std::string OwnExecutablePath() {
  std::vector<char> buffer(PATH_MAX + 1);
  // readlink adds no terminating null and returns the length, so the string is built from n bytes;
  // a failed call gives an empty path.
  ssize_t n = ::readlink("/proc/self/exe", buffer.data(), PATH_MAX);
  if (n <= 0) return {};
  return std::string(buffer.data(), static_cast<size_t>(n));
}

}  // namespace pellux

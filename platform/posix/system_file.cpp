/*
 * Wraps POSIX descriptors as file handles and imitates share modes with flock. Opening turns the
 * mode into open flags, then asks for the lock without waiting, so a conflict shows at once as a
 * failed open. The lock belongs to the open descriptor, and closing the file gives it up. Reads
 * and writes may move fewer bytes than asked, so a caller that needs them all has to repeat the
 * call.
 */
#include "platform/os/system_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace pellux {

namespace {
// The advisory lock that stands for a share mode: readers that let others
// read share a lock, everything else holds the file alone.
int LockFor(unsigned mode) {
  // Compared whole, before any masking: create is a mode of its own, not a mix of access and share
  // bits.
  if (mode == fmCreate) return LOCK_EX;
  unsigned share = mode & 0xF0;
  if (share == fmShareDenyNone) return 0;
  bool readOnly = (mode & 3) == fmOpenRead;
  // Two fmOpenRead | fmShareDenyWrite opens both get LOCK_SH and coexist; with fmOpenReadWrite the
  // same share mode gives LOCK_EX and shuts out both.
  return (share == fmShareCompat || share == fmShareDenyWrite) && readOnly ? LOCK_SH : LOCK_EX;
}
}  // namespace

TSystemFile SystemFileOpen(const std::string& path, unsigned mode) {
  int fd;
  if (mode == fmCreate) {
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  } else {
    unsigned access = mode & 3;
    int flags = access == fmOpenWrite ? O_WRONLY : access == fmOpenReadWrite ? O_RDWR : O_RDONLY;
    fd = ::open(path.c_str(), flags | O_CLOEXEC);
  }
  if (fd < 0) return kNoSystemFile;
  int lock = LockFor(mode);
  // Truncated only once the lock says nobody else has it open.
  if ((lock != 0 && ::flock(fd, lock | LOCK_NB) != 0) || (mode == fmCreate && ::ftruncate(fd, 0) != 0)) {
    ::close(fd);
    return kNoSystemFile;
  }
  return static_cast<TSystemFile>(fd);
}

void SystemFileClose(TSystemFile file) {
  if (file != kNoSystemFile) ::close(static_cast<int>(file));
}

int64_t SystemFileRead(TSystemFile file, void* buffer, int64_t count) {
  for (;;) {
    // One call asks for at most 1 << 30 bytes, so a request for 3 GiB returns 1 GiB at best. Zero
    // for a nonzero count means end of file.
    ssize_t n = ::read(static_cast<int>(file), buffer, static_cast<size_t>(std::min<int64_t>(count, 1 << 30)));
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

int64_t SystemFileWrite(TSystemFile file, const void* buffer, int64_t count) {
  for (;;) {
    ssize_t n = ::write(static_cast<int>(file), buffer, static_cast<size_t>(std::min<int64_t>(count, 1 << 30)));
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

int64_t SystemFileSeek(TSystemFile file, int64_t offset, TSeekOrigin origin) {
  int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET : origin == TSeekOrigin::soCurrent ? SEEK_CUR : SEEK_END;
  off_t result = ::lseek(static_cast<int>(file), static_cast<off_t>(offset), whence);
  return result < 0 ? -1 : static_cast<int64_t>(result);
}

bool SystemFileResize(TSystemFile file, int64_t size) {
  return ::ftruncate(static_cast<int>(file), static_cast<off_t>(size)) == 0;
}

}  // namespace pellux

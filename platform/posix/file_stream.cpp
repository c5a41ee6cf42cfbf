/*
 * Implements TFileStream on a POSIX descriptor. The constructor opens, locks and, for fmCreate,
 * empties the file, and sets handle_ only when all of that worked; the other methods then use the
 * descriptor until the destructor closes it. Share modes become flock locks, which bind only
 * programs that also ask for them.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/core/errors.h"
#include "platform/core/streams.h"

namespace pellux {

namespace {

// The advisory lock that stands for a share mode (see the header).
int LockFor(unsigned mode) {
  if (mode == fmCreate) return LOCK_EX;
  unsigned share = mode & 0xF0;
  // Zero tells the constructor to take no lock at all.
  if (share == fmShareDenyNone) return 0;
  bool readOnly = (mode & 3) == fmOpenRead;
  if ((share == fmShareCompat || share == fmShareDenyWrite) && readOnly) return LOCK_SH;
  return LOCK_EX;
}

}  // namespace

TFileStream::TFileStream(const std::string& path, unsigned mode) : path_(path) {
  int fd = -1;
  if (mode == fmCreate) {
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  } else {
    int access = (mode & 3) == fmOpenWrite ? O_WRONLY : (mode & 3) == fmOpenReadWrite ? O_RDWR : O_RDONLY;
    fd = ::open(path.c_str(), access | O_CLOEXEC);
  }
  // The destructor does not run when a constructor throws, so the descriptor has to be closed
  // here.
  auto fail = [&] {
    if (fd >= 0) ::close(fd);
    if (mode == fmCreate) throw EFCreateError(FormatMessage(SFCreateError, path));
    throw EFOpenError(FormatMessage(SFOpenError, path));
  };
  if (fd < 0) fail();
  // LOCK_NB makes a conflicting lock fail at once instead of waiting for its holder.
  if (int lock = LockFor(mode); lock != 0 && ::flock(fd, lock | LOCK_NB) != 0) fail();
  // Truncate only once the lock says nobody else has it open.
  if (mode == fmCreate && ::ftruncate(fd, 0) != 0) fail();
  handle_ = fd;
}

TFileStream::~TFileStream() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

int64_t TFileStream::Read(void* buffer, int64_t count) {
  int64_t done = 0;
  auto* out = static_cast<uint8_t*>(buffer);
  while (done < count) {
    // One call may move less than asked, so the loop goes on from done. Each request is capped at
    // 1 GiB; 3 GiB takes at least three calls.
    ssize_t n = ::read(static_cast<int>(handle_), out + done, static_cast<size_t>(std::min<int64_t>(count - done, 1 << 30)));
    if (n < 0 && errno == EINTR) continue;
    // End of file and errors both stop here, and the caller sees only a count smaller than the one
    // requested.
    if (n <= 0) break;
    done += n;
  }
  return done;
}

int64_t TFileStream::Write(const void* buffer, int64_t count) {
  int64_t done = 0;
  auto* in = static_cast<const uint8_t*>(buffer);
  while (done < count) {
    ssize_t n = ::write(static_cast<int>(handle_), in + done, static_cast<size_t>(std::min<int64_t>(count - done, 1 << 30)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  return done;
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  int fd = static_cast<int>(handle_);
  int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET
               : origin == TSeekOrigin::soCurrent ? SEEK_CUR
                                                  : SEEK_END;
  off_t result = ::lseek(fd, static_cast<off_t>(offset), whence);
  if (result < 0) {
    // Seeking before the start clamps to 0, as the memory stream does.
    result = ::lseek(fd, 0, SEEK_CUR);
    // At position 10, a move of -20 from the current place is refused by lseek and ends at 0.
    if (offset < 0 && whence != SEEK_END) result = ::lseek(fd, 0, SEEK_SET);
  }
  return result < 0 ? 0 : static_cast<int64_t>(result);
}

// A negative size is taken as 0. Growing fills with zeros, and the file position does not move.
void TFileStream::SetSize(int64_t newSize) {
  if (::ftruncate(static_cast<int>(handle_), static_cast<off_t>(std::max<int64_t>(newSize, 0))) != 0)
    throw EWriteError(SWriteError);
}

}  // namespace pellux

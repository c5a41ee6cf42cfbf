// The private folder: mkdtemp (mode 0700) under $TMPDIR or /tmp; files made
// with O_EXCL | O_NOFOLLOW, mode 0600. The running marker is a file locked
// with flock for the folder's life: the kernel drops the lock when the
// process ends, however it ends.
#include "platform/os/temp_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/core/errors.h"

namespace pellux {

namespace {

constexpr const char kFolderPrefix[] = "pellux-";
// The marker is made under this name, locked, then renamed to its own: a
// folder is never seen with an unlocked marker while its program starts.
constexpr const char kNewMarkerName[] = "pellux-running.lock.new";

std::string temporaryRoot() {
  const char* base = std::getenv("TMPDIR");
  std::string root = (base && *base == '/') ? base : "/tmp";
  if (root.back() != '/') root += '/';
  return root;
}

// A descriptor owned by this object.
class TFileDescriptor {
public:
  explicit TFileDescriptor(int fd = -1) : fd_(fd) {}
  ~TFileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  TFileDescriptor(const TFileDescriptor&) = delete;
  TFileDescriptor& operator=(const TFileDescriptor&) = delete;
  int Get() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }

private:
  int fd_;
};

std::vector<std::string> entryNames(int folderFd) {
  std::vector<std::string> names;
  int listFd = ::dup(folderFd);
  if (listFd < 0) return names;
  DIR* dir = ::fdopendir(listFd);
  if (!dir) {
    ::close(listFd);
    return names;
  }
  while (dirent* entry = ::readdir(dir)) {
    std::string n = entry->d_name;
    if (n != "." && n != "..") names.push_back(n);
  }
  ::closedir(dir);
  return names;
}

// Unlinks every entry but folders (never following links), the marker last.
void emptyFolder(int folderFd) {
  bool marked = false;
  for (const auto& n : entryNames(folderFd)) {
    if (n == TPrivateTempDir::kMarkerName) marked = true;
    else ::unlinkat(folderFd, n.c_str(), 0);
  }
  if (marked) ::unlinkat(folderFd, TPrivateTempDir::kMarkerName, 0);
}

// One folder under the root, when it is ours, no link, and carries a free
// marker: emptied and removed. The marker stays locked until it is gone, so
// two programs starting together never both work on one folder.
bool removeIfStale(int rootFd, const std::string& name) {
  TFileDescriptor folder(::openat(rootFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder.Valid()) return false;  // a link, not a folder, or not ours to enter
  struct stat folderInfo {};
  if (::fstat(folder.Get(), &folderInfo) != 0 || folderInfo.st_uid != ::geteuid()) return false;
  TFileDescriptor marker(
      ::openat(folder.Get(), TPrivateTempDir::kMarkerName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!marker.Valid()) return false;  // no marker: not a folder we know how to judge
  struct stat markerInfo {};
  if (::fstat(marker.Get(), &markerInfo) != 0 || !S_ISREG(markerInfo.st_mode) || markerInfo.st_uid != ::geteuid())
    return false;
  if (::flock(marker.Get(), LOCK_EX | LOCK_NB) != 0) return false;  // its program runs
  // The name must still lead to the folder that was judged.
  struct stat nameInfo {};
  if (::fstatat(rootFd, name.c_str(), &nameInfo, AT_SYMLINK_NOFOLLOW) != 0 || nameInfo.st_dev != folderInfo.st_dev ||
      nameInfo.st_ino != folderInfo.st_ino)
    return false;
  emptyFolder(folder.Get());
  return ::unlinkat(rootFd, name.c_str(), AT_REMOVEDIR) == 0;
}

}  // namespace

class TRunningMarker {
public:
  // Made inside our own new folder (by full path) and locked; Valid() false
  // when that failed.
  explicit TRunningMarker(const std::string& folder) {
    const std::string fresh = folder + kNewMarkerName;
    int fd = ::open(fresh.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::rename(fresh.c_str(), (folder + TPrivateTempDir::kMarkerName).c_str()) != 0) {
      ::unlink(fresh.c_str());
      ::close(fd);
      return;
    }
    fd_ = fd;
  }
  ~TRunningMarker() {
    if (fd_ >= 0) ::close(fd_);
  }
  TRunningMarker(const TRunningMarker&) = delete;
  TRunningMarker& operator=(const TRunningMarker&) = delete;
  bool Valid() const { return fd_ >= 0; }

private:
  int fd_ = -1;
};

TPrivateTempDir::TPrivateTempDir() = default;

TPrivateTempDir::~TPrivateTempDir() { Remove(); }

const std::string& TPrivateTempDir::Path() {
  if (!path_.empty() || failed_) return path_;
  std::string pattern = temporaryRoot() + kFolderPrefix + "XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (!::mkdtemp(name.data())) {
    failed_ = true;
    return path_;
  }
  path_ = std::string(name.data()) + "/";
  // Without a marker the folder still serves; only a crash would leave it.
  auto marker = std::make_unique<TRunningMarker>(path_);
  if (marker->Valid()) marker_ = std::move(marker);
  return path_;
}

std::string TPrivateTempDir::WriteFile(const std::string& name, const void* data, size_t size) {
  const std::string& folder = Path();
  if (folder.empty() || name.empty() || name.find('/') != std::string::npos || name == kMarkerName ||
      name == kNewMarkerName)
    throw EFCreateError(FormatText(SFCreateError, name));
  std::string path = folder + name;
  ::unlink(path.c_str());  // our own folder: only our own earlier file can be there
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) throw EFCreateError(FormatText(SFCreateError, path));
  const auto* bytes = static_cast<const uint8_t*>(data);
  size_t done = 0;
  bool ok = true;
  while (done < size) {
    ssize_t n = ::write(fd, bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (::close(fd) != 0) ok = false;
  if (!ok) throw EWriteError(SWriteError);
  return path;
}

bool TPrivateTempDir::RemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

void TPrivateTempDir::Remove() {
  if (path_.empty()) return;
  TFileDescriptor folderFd(::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (marker_) ::unlink((path_ + kMarkerName).c_str());
  if (folderFd.Valid()) emptyFolder(folderFd.Get());
  std::string folder = path_.substr(0, path_.size() - 1);
  ::rmdir(folder.c_str());
  marker_.reset();  // released only once the folder is gone
  path_.clear();
}

int TPrivateTempDir::RemoveStaleFolders() {
  TFileDescriptor root(::open(temporaryRoot().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!root.Valid()) return 0;
  int removed = 0;
  for (const auto& name : entryNames(root.Get()))
    if (name.compare(0, std::strlen(kFolderPrefix), kFolderPrefix) == 0 && removeIfStale(root.Get(), name)) ++removed;
  return removed;
}

}  // namespace pellux

// The private folder: mkdtemp (mode 0700) under $TMPDIR or /tmp; files made
// with O_EXCL | O_NOFOLLOW, mode 0600.
#include "platform/os/temp_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/core/errors.h"

namespace pellux {

TPrivateTempDir::~TPrivateTempDir() { Remove(); }

const std::string& TPrivateTempDir::Path() {
  // The folder is made on first use. A failed attempt is remembered, so later calls return the
  // empty path without trying again.
  if (!path_.empty() || failed_) return path_;
  const char* base = std::getenv("TMPDIR");
  // A TMPDIR that is unset, empty or relative is passed over, so the folder's path does not depend
  // on the current directory.
  std::string root = (base && *base == '/') ? base : "/tmp";
  if (root.back() != '/') root += '/';
  std::string pattern = root + "pellux-XXXXXX";
  // mkdtemp writes the chosen name over the six X characters, so it needs a writable,
  // null-terminated copy.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (::mkdtemp(name.data())) {
    path_ = std::string(name.data()) + "/";
  } else {
    failed_ = true;
  }
  return path_;
}

std::string TPrivateTempDir::WriteFile(const std::string& name, const void* data, size_t size) {
  const std::string& folder = Path();
  // A slash is refused so that the file lands directly in the folder, where Remove looks; it does
  // not descend into subfolders.
  if (folder.empty() || name.empty() || name.find('/') != std::string::npos)
    throw EFCreateError(FormatText(SFCreateError, name));
  std::string path = folder + name;
  ::unlink(path.c_str());  // our own folder: only our own earlier file can be there
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) throw EFCreateError(FormatText(SFCreateError, path));
  const auto* bytes = static_cast<const uint8_t*>(data);
  size_t done = 0;
  bool ok = true;
  // A write may take only part: if 6 of 10 bytes go, the next call starts at bytes + 6. Size zero
  // skips the loop and leaves an empty file.
  while (done < size) {
    ssize_t n = ::write(fd, bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<size_t>(n);
  }
  // Some file systems report a failed write only at close, so its result counts too.
  if (::close(fd) != 0) ok = false;
  if (!ok) throw EWriteError(SWriteError);
  return path;
}

bool TPrivateTempDir::RemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

void TPrivateTempDir::Remove() {
  if (path_.empty()) return;
  int dirFd = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dirFd >= 0) {
    if (DIR* dir = ::fdopendir(dirFd)) {
      // The names are gathered first, so that no entry is removed while the directory is still
      // being read.
      std::vector<std::string> names;
      while (dirent* entry = ::readdir(dir)) {
        std::string n = entry->d_name;
        if (n != "." && n != "..") names.push_back(n);
      }
      for (const auto& n : names) ::unlinkat(::dirfd(dir), n.c_str(), 0);
      ::closedir(dir);
    } else {
      ::close(dirFd);
    }
  }
  std::string folder = path_.substr(0, path_.size() - 1);
  ::rmdir(folder.c_str());
  // Clearing the path makes a second Remove, such as the destructor's, do nothing, and lets a
  // later Path make a new folder.
  path_.clear();
}

}  // namespace pellux

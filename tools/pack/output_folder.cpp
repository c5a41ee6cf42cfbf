#include "tools/pack/output_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#ifndef _WIN32
#include <dirent.h>
#include <unistd.h>

#include "tools/lib/output_name.h"
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "tools/lib/native_path.h"

namespace pellux {

namespace fs = std::filesystem;

namespace {
struct Entry {
  std::string name;
  bool folder = false;
};
}  // namespace

#ifndef _WIN32
namespace {
[[noreturn]] void failWith(const std::string& path, int error) {
  throw std::runtime_error(path + ": " + std::strerror(error));
}

std::vector<Entry> entriesOf(int folder, const std::string& path) {
  const int reader = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (reader < 0) failWith(path, errno);
  DIR* listing = ::fdopendir(reader);
  if (!listing) {
    ::close(reader);
    failWith(path, errno);
  }
  std::vector<Entry> entries;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat info {};
    const bool folderEntry = ::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode);
    entries.push_back({name, folderEntry});
  }
  ::closedir(listing);
  return entries;
}
}  // namespace

void TOutputFolder::Open(const std::string& path) {
  const TOutputStep step;
  handle_.path = path;
  // Missing folders above it are made as the shell's mkdir -p would; the
  // topmost of them is this run's and goes again with all in it.
  std::string top;
  std::error_code error;
  for (std::string above = FolderPartOf(path); !fs::exists(above, error); above = FolderPartOf(above)) top = above;
  if (!top.empty()) {
    TResolvedName place = ResolveOutputName(top);
    madeAbove_ = TInterruptCleanup::MadeFolder(place.folder.get(), place.folderPath, place.name);
    if (::mkdirat(place.folder.get(), place.name.c_str(), 0777) != 0) failWith(top, errno);
    aboveFolder_ =
        TUniqueFd(::openat(place.folder.get(), place.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!aboveFolder_.valid()) failWith(top, errno);
    madeAbove_.FolderMade(aboveFolder_.get());
    for (std::string above = FolderPartOf(path); above != top; above = FolderPartOf(above))
      madeAboveNames_.push_back(above);
    madeAboveNames_.push_back(top);
    aboveParent_ = std::move(place.folder);
    fs::create_directories(FolderPartOf(path), error);
    if (error) throw std::runtime_error(FolderPartOf(path) + ": " + error.message());
  }
  TResolvedName place = ResolveOutputName(path);
  if (place.exists && !S_ISDIR(place.info.st_mode)) throw std::runtime_error(path + ": is not a folder");
  if (!place.exists) {
    cleanup_ = TInterruptCleanup::MadeFolder(place.folder.get(), place.folderPath, place.name);
    if (::mkdirat(place.folder.get(), place.name.c_str(), 0777) != 0) failWith(path, errno);
    made_ = true;
  }
  folder_ =
      TUniqueFd(::openat(place.folder.get(), place.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder_.valid()) failWith(path, errno);
  handle_.fd = folder_.get();
  if (made_) {
    cleanup_.FolderMade(folder_.get());
    parent_ = std::move(place.folder);
    madeName_ = place.name;
  } else {
    cleanup_ = TInterruptCleanup::RunFilesIn(folder_.get(), path);
  }
}

TOutputFolder::~TOutputFolder() {
  if (kept_) return;
  for (const Pending& file : pending_) RemoveInFolder(handle_, file.temporary);
  if (made_) ::unlinkat(parent_.get(), madeName_.c_str(), AT_REMOVEDIR);  // only when empty again
  std::error_code ignored;
  for (const std::string& above : madeAboveNames_) fs::remove(above, ignored);
}

#else
namespace {
std::vector<Entry> entriesOf(int, const std::string& path) {
  std::vector<Entry> entries;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(NativePath(path), error))
    entries.push_back({Utf8Path(entry.path().filename()), entry.is_directory()});
  if (error) throw std::runtime_error(path + ": " + error.message());
  return entries;
}
}  // namespace

void TOutputFolder::Open(const std::string& path) {
  const TOutputStep step;
  handle_.path = path;
  std::error_code error;
  const fs::file_status status = fs::status(NativePath(path), error);
  if (fs::exists(status)) {
    if (!fs::is_directory(status)) throw std::runtime_error(path + ": is not a folder");
    cleanup_ = TInterruptCleanup::RunFilesIn(-1, path);
    return;
  }
  cleanup_ = TInterruptCleanup::MadeFolder(-1, path, "");
  fs::create_directories(NativePath(path), error);
  if (error) throw std::runtime_error(path + ": " + error.message());
  made_ = true;
}

TOutputFolder::~TOutputFolder() {
  if (kept_) return;
  for (const Pending& file : pending_) RemoveInFolder(handle_, file.temporary);
  std::error_code ignored;
  if (made_) fs::remove(NativePath(handle_.path), ignored);  // only when empty again
}
#endif

TOutputFolder::TOutputFolder(const std::string& path, bool force, const TInputFiles& inputs, const NameTest& isOurs,
                           const std::string& what) {
  Open(path);
  if (made_) return;
  bool others = false;
  for (const Entry& entry : entriesOf(handle_.fd, path)) {
    if (isOurs(entry.name) && !entry.folder) older_.push_back(entry.name);
    else others = true;
  }
  if ((!older_.empty() || others) && !force)
    throw std::runtime_error(path + ": the folder is not empty; only an empty or new folder is written (--force "
                             "replaces " + what + ", and nothing else)");
  for (const std::string& old : older_) inputs.RefuseAsOutput(JoinPath(path, old));
}

void TOutputFolder::Write(const std::string& name, const std::vector<uint8_t>& bytes) {
  TOutputFile out(handle_, name);
  out.Write(bytes);
  pending_.push_back({out.Finish(), name});
}

void TOutputFolder::Keep() {
  {
    // Put in place whole: an interrupt meanwhile waits until it is done.
    TFinishingOutput finishing;
    for (const Pending& file : pending_) RenameInFolder(handle_, file.temporary, file.name);
    for (const std::string& old : older_) {
      const bool rewritten =
          std::any_of(pending_.begin(), pending_.end(), [&](const Pending& p) { return p.name == old; });
      if (!rewritten) RemoveInFolder(handle_, old);
    }
    pending_.clear();
    // Files replaced in a folder that was there cannot be put back: they
    // stay. A folder this run made still goes whole if it was interrupted.
    if (!made_) cleanup_.Forget();
  }
  kept_ = true;
  cleanup_.Forget();
  madeAbove_.Forget();
}

}  // namespace pellux

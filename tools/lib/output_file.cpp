#include "tools/lib/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>

#include "tools/lib/output_name.h"
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace pellux {

namespace {

std::string joined(const std::string& folder, const std::string& name) {
  if (folder == ".") return name;
  return folder.back() == '/' || folder.back() == '\\' ? folder + name : folder + "/" + name;
}

#ifndef _WIN32
mode_t currentUmask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

const char* kindOfNonRegular(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}
#else
// Our strings are UTF-8 on every system.
std::filesystem::path pathOf(const std::string& text) { return std::u8string(text.begin(), text.end()); }

// "a/b.gif" gives "a", "b.gif" gives "." and "/b.gif" gives "/", so a "/" and a name can always be
// appended to the result.
std::string folderOf(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseOf(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}
#endif

std::string onlyRegularFiles(const std::string& path, const char* kind, const OutputRules& rules) {
  return path + ": is " + kind + "; only a regular file or a new name can be written" +
         (rules.standardOutput ? " (- writes to standard output)" : "");
}
}  // namespace

bool TOutputFile::TakeStandardOutput(const std::string& path, const OutputRules& rules) {
  if (path.empty()) throw std::runtime_error("an empty output name");
  if (path != "-") return false;
  if (!rules.standardOutput)
    throw std::runtime_error("-: this command writes a file, not standard output (name a file \"-\" as ./-)");
  toStandardOutput_ = true;
  fd_ = 1;
#ifdef _WIN32
  _setmode(1, _O_BINARY);
#endif
  target_ = "standard output";
  return true;
}

#ifndef _WIN32
TOutputFile::TOutputFile(const std::string& path, const OutputRules& rules) : name_(path) {
  if (TakeStandardOutput(path, rules)) return;
  TResolvedName place = ResolveOutputName(path);
  if (place.exists) {
    const struct stat& info = place.info;
    if (!S_ISREG(info.st_mode)) throw std::runtime_error(onlyRegularFiles(path, kindOfNonRegular(info.st_mode), rules));
    // A file its owner protected from writing stays as it is, for root too.
    if ((info.st_mode & 0222) == 0)
      throw std::runtime_error(path + ": is read-only (no one may write it), so it is not replaced");
    if (::faccessat(place.folder.get(), place.name.c_str(), W_OK, 0) != 0) fail(errno);
    mode_ = info.st_mode & 07777;
    if (rules.executable) mode_ |= (mode_ & 0444) >> 2;  // executable wherever readable
    keepOwner_ = true;
    owner_ = info.st_uid;
    group_ = info.st_gid;
  } else {
    mode_ = (rules.executable ? 0755 : 0666) & ~currentUmask();
  }
  ownFolder_ = std::move(place.folder);
  folder_ = ownFolder_.get();
  folderPath_ = place.folderPath;
  targetName_ = place.name;
  target_ = joined(folderPath_, targetName_);
  OpenTemporary();
}

TOutputFile::TOutputFile(const TOutputFolderHandle& folder, const std::string& name)
    : name_(joined(folder.path, name)), target_(name_), folder_(folder.fd), folderPath_(folder.path),
      targetName_(name) {
  struct stat info {};
  if (::fstatat(folder_, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode))
    throw std::runtime_error(onlyRegularFiles(name_, "a folder", OutputRules{}));
  mode_ = 0666 & ~currentUmask();
  OpenTemporary();
}

void TOutputFile::OpenTemporary() {
  const TOutputStep step;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string candidate = TemporaryNameFor(targetName_);
    // Known to the interrupt before it exists, so that no moment leaves it behind.
    cleanup_ = TInterruptCleanup::File(folder_, folderPath_, candidate, -1);
    fd_ = ::openat(folder_, candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd_ >= 0) {
      temporary_ = candidate;
      return;
    }
    cleanup_.Forget();
    if (errno != EEXIST) fail(errno);
  }
  fail(EEXIST);
}

void TOutputFile::CloseFile() {
  if (keepOwner_ && ::geteuid() == 0) (void)::fchown(fd_, owner_, group_);  // as root: the owner stays
  if (::fchmod(fd_, mode_) != 0) fail(errno);
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) fail(errno);
}

void TOutputFile::Commit() {
  if (toStandardOutput_) return;  // every write was checked as it went
  if (fd_ < 0) throw std::runtime_error(name_ + ": committed twice");
  const TOutputStep step;
  CloseFile();
  // A link that appeared at the name meanwhile is replaced, not followed.
  if (::renameat(folder_, temporary_.c_str(), folder_, targetName_.c_str()) != 0) fail(errno);
  cleanup_.Forget();
  temporary_.clear();
}

void TOutputFile::discard() noexcept {
  if (toStandardOutput_) return;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) ::unlinkat(folder_, temporary_.c_str(), 0);
  cleanup_.Forget();
  temporary_.clear();
}

void RenameInFolder(const TOutputFolderHandle& folder, const std::string& from, const std::string& to) {
  if (::renameat(folder.fd, from.c_str(), folder.fd, to.c_str()) != 0)
    throw std::runtime_error(joined(folder.path, to) + ": " + std::strerror(errno));
}

void RemoveInFolder(const TOutputFolderHandle& folder, const std::string& name) noexcept {
  ::unlinkat(folder.fd, name.c_str(), 0);
}

#else
namespace {
const char* kindOfNonRegular(const std::filesystem::file_status& status) {
  return std::filesystem::is_directory(status) ? "a folder" : "not a regular file";
}
}  // namespace

TOutputFile::TOutputFile(const std::string& path, const OutputRules& rules) : name_(path) {
  if (TakeStandardOutput(path, rules)) return;
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(pathOf(path), error);
  if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
    throw std::runtime_error(onlyRegularFiles(path, kindOfNonRegular(status), rules));
  target_ = path;
  folderPath_ = folderOf(path);
  targetName_ = baseOf(path);
  OpenTemporary();
}

TOutputFile::TOutputFile(const TOutputFolderHandle& folder, const std::string& name)
    : name_(joined(folder.path, name)), target_(name_), folderPath_(folder.path), targetName_(name) {
  std::error_code error;
  if (std::filesystem::is_directory(std::filesystem::symlink_status(pathOf(name_), error)))
    throw std::runtime_error(onlyRegularFiles(name_, "a folder", OutputRules{}));
  OpenTemporary();
}

void TOutputFile::OpenTemporary() {
  const TOutputStep step;
  for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
    const std::string candidate = TemporaryNameFor(targetName_);
    cleanup_ = TInterruptCleanup::File(-1, folderPath_, candidate, -1);
    fd_ = ::_wopen(pathOf(joined(folderPath_, candidate)).wstring().c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY,
                   _S_IREAD | _S_IWRITE);
    if (fd_ >= 0) {
      temporary_ = candidate;
      cleanup_.FileOpened(fd_);
    } else {
      cleanup_.Forget();
      if (errno != EEXIST) fail(errno);
    }
  }
  if (fd_ < 0) fail(EEXIST);
}

void TOutputFile::CloseFile() {
  const int fd = fd_;
  fd_ = -1;
  cleanup_.FileClosed();
  if (::close(fd) != 0) fail(errno);
}

void TOutputFile::Commit() {
  if (toStandardOutput_) return;  // every write was checked as it went
  if (fd_ < 0) throw std::runtime_error(name_ + ": committed twice");
  const TOutputStep step;
  CloseFile();
  if (!::MoveFileExW(pathOf(joined(folderPath_, temporary_)).wstring().c_str(), pathOf(target_).wstring().c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    fail(EACCES);
  cleanup_.Forget();
  temporary_.clear();
}

void TOutputFile::discard() noexcept {
  if (toStandardOutput_) return;
  if (fd_ >= 0) {
    cleanup_.FileClosed();
    ::close(fd_);
  }
  fd_ = -1;
  std::error_code ignored;
  if (!temporary_.empty()) std::filesystem::remove(pathOf(joined(folderPath_, temporary_)), ignored);
  cleanup_.Forget();
  temporary_.clear();
}

void RenameInFolder(const TOutputFolderHandle& folder, const std::string& from, const std::string& to) {
  if (!::MoveFileExW(pathOf(joined(folder.path, from)).wstring().c_str(),
                     pathOf(joined(folder.path, to)).wstring().c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    throw std::runtime_error(joined(folder.path, to) + ": " + std::strerror(EACCES));
}

void RemoveInFolder(const TOutputFolderHandle& folder, const std::string& name) noexcept {
  std::error_code ignored;
  std::filesystem::remove(pathOf(joined(folder.path, name)), ignored);
}
#endif

TOutputFile::~TOutputFile() { discard(); }

void TOutputFile::fail(int error) {
  discard();
  throw std::runtime_error(name_ + ": " + std::strerror(error));
}

void TOutputFile::Write(const void* data, size_t size) {
  if (fd_ < 0) throw std::runtime_error(name_ + ": written after it was closed");
  const auto* bytes = static_cast<const uint8_t*>(data);
  while (size > 0) {
    const ssize_t put = ::write(fd_, bytes, size);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) fail(errno);
    if (put == 0) fail(EIO);
    bytes += put;
    size -= static_cast<size_t>(put);
  }
}

std::string TOutputFile::Finish() {
  if (toStandardOutput_ || fd_ < 0) throw std::runtime_error(name_ + ": finished twice");
  const TOutputStep step;
  CloseFile();
  cleanup_.Forget();
  return std::exchange(temporary_, std::string());
}

void WriteOutputFile(const std::string& path, const std::vector<uint8_t>& bytes, const OutputRules& rules) {
  TOutputFile out(path, rules);
  out.Write(bytes);
  out.Commit();
}

}  // namespace pellux

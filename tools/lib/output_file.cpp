/*
 * Construction settles the destination and leaves an open descriptor in fd_, either standard
 * output or a fresh temporary beside the target; Write fills it, and Commit closes it and moves it
 * over the target. Two fields track what is left to undo: fd_ is -1 once closed, and temporary_ is
 * empty once there is nothing to remove. discard() looks only at these and at toStandardOutput_,
 * so the destructor and fail() can both run it at any stage. POSIX and Windows have separate
 * constructors but share the rest.
 */
#include "tools/lib/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <stdexcept>

namespace pellux {

namespace {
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

#ifndef _WIN32
// The mask can be read only by setting one, so it is set to 0 and put straight back.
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
#endif
}  // namespace

bool OutputFile::TakeStandardOutput(const std::string& path, const OutputRules& rules) {
  if (path.empty()) throw std::runtime_error("an empty output name");
  if (path != "-") return false;
  if (!rules.standardOutput)
    throw std::runtime_error("-: this command writes a file, not standard output (name a file \"-\" as ./-)");
  // This flag makes Commit() and discard() return early, so descriptor 1 is never closed here.
  toStandardOutput_ = true;
  fd_ = 1;
#ifdef _WIN32
  // In text mode the C runtime would write each 0x0A byte as 0x0D 0x0A and spoil binary output.
  _setmode(1, _O_BINARY);
#endif
  target_ = "standard output";
  return true;
}

#ifndef _WIN32
OutputFile::OutputFile(const std::string& path, const OutputRules& rules) : name_(path) {
  if (TakeStandardOutput(path, rules)) return;
  // Follow links to the file they lead to, which may not exist yet.
  target_ = path;
  for (int hops = 0;; ++hops) {
    struct stat info {};
    // lstat, not stat, so that a link is seen as a link and followed one hop per turn.
    if (::lstat(target_.c_str(), &info) != 0) {
      if (errno != ENOENT) fail(errno);
      // With a umask of 022 this is 0755 or 0644. It is kept for Commit(), because mkostemp
      // creates the temporary as 0600.
      mode_ = (rules.executable ? 0755 : 0666) & ~currentUmask();
      break;
    }
    if (S_ISLNK(info.st_mode)) {
      // Links that lead in a circle would never end; after 40 hops the next link is refused.
      if (hops >= 40) fail(ELOOP);
      char link[PATH_MAX];
      const ssize_t length = ::readlink(target_.c_str(), link, sizeof link - 1);
      if (length < 0) fail(errno);
      // readlink does not end the text with a zero; the size less one passed above leaves room for
      // it.
      link[length] = '\0';
      // A relative link counts from the folder that holds it: /a/b leading to c.gif becomes
      // /a/c.gif.
      target_ = link[0] == '/' ? std::string(link) : folderOf(target_) + "/" + link;
      continue;
    }
    if (!S_ISREG(info.st_mode))
      throw std::runtime_error(path + ": is " + kindOfNonRegular(info.st_mode) +
                               "; only a regular file or a new name can be written" +
                               (rules.standardOutput ? " (- writes to standard output)" : ""));
    // A file its owner protected from writing stays as it is.
    if (::access(target_.c_str(), W_OK) != 0) fail(errno);
    mode_ = info.st_mode & 07777;
    // Each read bit is copied to the execute bit of the same class: 0640 has 0440, shifted to
    // 0110, which gives 0750.
    if (rules.executable) mode_ |= (mode_ & 0444) >> 2;  // executable wherever readable
    keepOwner_ = true;
    owner_ = info.st_uid;
    group_ = info.st_gid;
    break;
  }
  // It must share the target's folder because rename cannot cross file systems.
  std::string pattern = folderOf(target_) + "/." + baseOf(target_) + ".XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  fd_ = ::mkostemp(buffer.data(), O_CLOEXEC);
  if (fd_ < 0) fail(errno);
  temporary_ = buffer.data();
}

#else
OutputFile::OutputFile(const std::string& path, const OutputRules& rules) : name_(path) {
  if (TakeStandardOutput(path, rules)) return;
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(pathOf(path), error);
  if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
    throw std::runtime_error(path + ": is " +
                             (std::filesystem::is_directory(status) ? "a folder" : "not a regular file") +
                             "; only a regular file or a new name can be written" +
                             (rules.standardOutput ? " (- writes to standard output)" : ""));
  target_ = path;
  std::random_device random;
  // A name already taken leads to another random one; any other error ends the search at once.
  for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
    const std::string candidate = folderOf(path) + "/." + baseOf(path) + "." + std::to_string(random()) + ".tmp";
    fd_ = ::_wopen(pathOf(candidate).wstring().c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY,
                   _S_IREAD | _S_IWRITE);
    if (fd_ >= 0) temporary_ = candidate;
    else if (errno != EEXIST) fail(errno);
  }
  if (fd_ < 0) fail(EEXIST);
}

#endif

OutputFile::~OutputFile() { discard(); }

void OutputFile::discard() noexcept {
  if (toStandardOutput_) return;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  std::error_code ignored;
  if (!temporary_.empty()) std::filesystem::remove(pathOf(temporary_), ignored);
  temporary_.clear();
}

// The caller's errno arrives by value, so the calls in discard() cannot change the reason
// reported.
void OutputFile::fail(int error) {
  discard();
  throw std::runtime_error(name_ + ": " + std::strerror(error));
}

void OutputFile::Write(const void* data, size_t size) {
  if (fd_ < 0) throw std::runtime_error(name_ + ": written after it was closed");
  const auto* bytes = static_cast<const uint8_t*>(data);
  // write may take fewer bytes than asked, so the loop goes on from where it stopped; a result of
  // 0 is an error, as it could repeat forever.
  while (size > 0) {
    const ssize_t put = ::write(fd_, bytes, size);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) fail(errno);
    if (put == 0) fail(EIO);
    bytes += put;
    size -= static_cast<size_t>(put);
  }
}

void OutputFile::Commit() {
  if (toStandardOutput_) return;  // every write was checked as it went
  if (fd_ < 0) throw std::runtime_error(name_ + ": committed twice");
#ifndef _WIN32
  // The owner is set before the mode because a change of owner can clear the set-user-ID and
  // set-group-ID bits.
  if (keepOwner_ && ::geteuid() == 0) (void)::fchown(fd_, owner_, group_);  // as root: the owner stays
  if (::fchmod(fd_, mode_) != 0) fail(errno);
#endif
  const int fd = fd_;
  // Cleared before the close, so that a failing close does not make discard() close the same
  // number again.
  fd_ = -1;
  if (::close(fd) != 0) fail(errno);
#ifdef _WIN32
  if (!::MoveFileExW(pathOf(temporary_).wstring().c_str(), pathOf(target_).wstring().c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    fail(EACCES);
#else
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) fail(errno);
#endif
  // The temporary name no longer exists; clearing it leaves the destructor nothing to remove.
  temporary_.clear();
}

void WriteOutputFile(const std::string& path, const std::vector<uint8_t>& bytes, const OutputRules& rules) {
  OutputFile out(path, rules);
  out.Write(bytes);
  out.Commit();
}

}  // namespace pellux

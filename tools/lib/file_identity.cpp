#include "tools/lib/file_identity.h"

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace pellux {

namespace {
std::runtime_error fileError(const std::string& path, int error) {
  return std::runtime_error(path + ": " + std::strerror(error));
}

#ifdef _WIN32
std::filesystem::path pathOf(const std::string& text) { return std::u8string(text.begin(), text.end()); }
#endif

int openForReading(const std::string& path) {
#ifdef _WIN32
  return ::_wopen(pathOf(path).wstring().c_str(), _O_RDONLY | _O_BINARY);
#else
  return ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
#endif
}

// Closes the descriptor on every way out.
struct TDescriptor {
  int fd;
  ~TDescriptor() {
    if (fd > 2) ::close(fd);
  }
};
}  // namespace

std::optional<FileIdentity> IdentityOf(const std::string& path) {
#ifdef _WIN32
  struct _stat64 info {};
  if (::_wstat64(pathOf(path).wstring().c_str(), &info) != 0) return std::nullopt;
#else
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
#endif
  return FileIdentity{info.st_dev, info.st_ino};
}

std::vector<uint8_t> TInputFiles::Read(const std::string& path) {
  const bool standardInput = path == "-";
#ifdef _WIN32
  if (standardInput) _setmode(0, _O_BINARY);
#endif
  TDescriptor file{standardInput ? 0 : openForReading(path)};
  if (file.fd < 0) throw fileError(path, errno);
  struct stat info {};
  if (::fstat(file.fd, &info) != 0) throw fileError(path, errno);
  if (S_ISDIR(info.st_mode)) throw fileError(path, EISDIR);
  // A device would be read without end; standard input may be anything.
  if (!standardInput && (S_ISCHR(info.st_mode) || (info.st_mode & S_IFMT) == S_IFBLK))
    throw std::runtime_error(path + ": is a device, not a file to read");
  if (!standardInput) inputs_.push_back({path, FileIdentity{info.st_dev, info.st_ino}});
  std::vector<uint8_t> bytes;
  if (S_ISREG(info.st_mode) && info.st_size > 0) bytes.reserve(static_cast<size_t>(info.st_size));
  uint8_t buffer[65536];
  for (;;) {
    const ssize_t got = ::read(file.fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw fileError(standardInput ? "standard input" : path, errno);
    if (got == 0) break;
    bytes.insert(bytes.end(), buffer, buffer + got);
  }
  return bytes;
}

void TInputFiles::Note(const std::string& path) {
  if (auto identity = IdentityOf(path)) inputs_.push_back({path, *identity});
}

void TInputFiles::RefuseAsOutput(const std::string& path) const {
  if (path == "-") return;
#ifdef _WIN32
  // No inode numbers here: the system says whether two names are one file.
  for (const Input& input : inputs_) {
    std::error_code error;
    if (std::filesystem::equivalent(pathOf(input.path), pathOf(path), error))
#else
  const auto identity = IdentityOf(path);
  if (!identity) return;
  for (const Input& input : inputs_) {
    if (input.identity == *identity)
#endif
      throw std::runtime_error(path + ": is the same file as the input " + input.path +
                               "; writing it would destroy the input");
  }
}

}  // namespace pellux

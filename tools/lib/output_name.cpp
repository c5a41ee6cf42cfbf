#include "tools/lib/output_name.h"

#ifndef _WIN32
#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace pellux {

namespace {
std::string withoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string ownerName(uid_t uid) {
  if (const passwd* entry = ::getpwuid(uid)) return std::string(entry->pw_name) + " (uid " + std::to_string(uid) + ")";
  return "uid " + std::to_string(uid);
}

[[noreturn]] void failWith(const std::string& path, int error) {
  throw std::runtime_error(path + ": " + std::strerror(error));
}

TUniqueFd openFolder(int at, const std::string& path, const std::string& shownPath) {
  const int fd = ::openat(at, path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) failWith(shownPath, errno);
  return TUniqueFd(fd);
}

std::string joined(const std::string& folder, const std::string& name) {
  return folder == "." ? name : folder.back() == '/' ? folder + name : folder + "/" + name;
}
}  // namespace

std::string FolderPartOf(const std::string& path) {
  const std::string trimmed = withoutTrailingSlashes(path);
  const size_t slash = trimmed.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : trimmed.substr(0, slash);
}

std::string LastPartOf(const std::string& path) {
  const std::string trimmed = withoutTrailingSlashes(path);
  if (trimmed == "/") return ".";
  const size_t slash = trimmed.find_last_of('/');
  return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

TResolvedName ResolveOutputName(const std::string& path) {
  TResolvedName place;
  place.folderPath = FolderPartOf(path);
  place.name = LastPartOf(path);
  place.folder = openFolder(AT_FDCWD, place.folderPath, path);
  for (int hops = 0;; ++hops) {
    // Looked at through a handle of its own, so that what is judged is what is read.
    const int fd = ::openat(place.folder.get(), place.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      if (errno != ENOENT) failWith(path, errno);
      place.exists = false;
      return place;
    }
    const TUniqueFd object(fd);
    if (::fstat(object.get(), &place.info) != 0) failWith(path, errno);
    if (!S_ISLNK(place.info.st_mode)) {
      place.exists = true;
      return place;
    }
    if (hops >= 40) failWith(path, ELOOP);
    struct stat folderInfo {};
    if (::fstat(place.folder.get(), &folderInfo) != 0) failWith(path, errno);
    const bool sharedSticky = (folderInfo.st_mode & S_ISVTX) && (folderInfo.st_mode & S_IWOTH);
    const uid_t linkOwner = place.info.st_uid;
    if (sharedSticky && linkOwner != ::geteuid() && linkOwner != folderInfo.st_uid)
      throw std::runtime_error(joined(place.folderPath, place.name) + ": is a symbolic link owned by " +
                               ownerName(linkOwner) + " in the shared folder " + place.folderPath +
                               "; a link of another user there is not followed (remove it, or write elsewhere)");
    char target[PATH_MAX];
    const ssize_t length = ::readlinkat(object.get(), "", target, sizeof target - 1);
    if (length < 0) failWith(path, errno);
    target[length] = '\0';
    const std::string link(target);
    const std::string folderPart = FolderPartOf(link);
    const std::string shownFolder = link[0] == '/'      ? folderPart
                                    : folderPart == "." ? place.folderPath
                                                        : joined(place.folderPath, folderPart);
    if (folderPart != ".") place.folder = openFolder(link[0] == '/' ? AT_FDCWD : place.folder.get(), folderPart, path);
    place.folderPath = shownFolder;
    place.name = LastPartOf(link);
  }
}

}  // namespace pellux
#endif

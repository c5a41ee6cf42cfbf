#pragma once
// The private temporary folder: where sound files that the system plays
// from a file are written.
#include <cstddef>
#include <string>

namespace pellux {

// One private temporary folder per run, made on first use under the user's
// temporary folder with a random name only the user can enter, and removed
// with everything in it when this object goes. Paths are UTF-8.
class TPrivateTempDir {
public:
  TPrivateTempDir() = default;
  ~TPrivateTempDir();
  TPrivateTempDir(const TPrivateTempDir&) = delete;
  TPrivateTempDir& operator=(const TPrivateTempDir&) = delete;

  // The folder's path with a trailing separator, made now if needed; "" when
  // it cannot be made (then it is not tried again).
  const std::string& Path();
  bool Exists() const { return !path_.empty(); }
  // Creates the file `name` (no folder part) inside the folder exclusively,
  // never through a link, readable only by the user (an old file of that name
  // in our folder is removed first), writes `size` bytes and returns its path.
  // Raises EFCreateError "Cannot create file %s" (with the bare name when the
  // folder is missing or the name has a folder part) or EWriteError "Stream
  // write error".
  std::string WriteFile(const std::string& name, const void* data, size_t size);
  // Removes one file by path; false when it was not there.
  static bool RemoveFile(const std::string& path);
  // Removes every entry (never following links) and the folder itself.
  void Remove();

private:
  std::string path_;
  bool failed_ = false;
};

}  // namespace pellux

#pragma once
// The private temporary folder: where sound files that the system plays
// from a file are written.
#include <cstddef>
#include <memory>
#include <string>

#include "platform/core/sudden_end.h"

namespace pellux {

// What says that a private folder's program still runs: held for as long as
// the folder is in use, released by the system when the process ends in
// whatever way (on POSIX systems a file locked with flock, on Windows a file
// held open without delete sharing). Defined by each system's part.
class TRunningMarker;

// One private temporary folder per run, made on first use under the user's
// temporary folder with a random name only the user can enter, and removed
// with everything in it when this object goes. Paths are UTF-8. Each folder
// carries a running marker, so that a folder left behind by a process that
// was killed or crashed can be told from one in use.
class TPrivateTempDir {
public:
  // The file inside each folder that is its running marker.
  static constexpr const char* kMarkerName = "pellux-running.lock";

  TPrivateTempDir();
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
  // folder is missing, the name has a folder part or is the marker's) or
  // EWriteError "Stream write error".
  std::string WriteFile(const std::string& name, const void* data, size_t size);
  // Removes one file by path; false when it was not there.
  static bool RemoveFile(const std::string& path);
  // Removes every entry (never following links) and the folder itself.
  void Remove();

  // Removes the folders of this kind that the current user's processes left
  // behind under the temporary folder: those whose running marker is free.
  // A folder of another user, a link, and a folder without a marker are
  // left alone, as is every folder whose program still runs. Returns how
  // many were removed.
  static int RemoveStaleFolders();

private:
  std::string path_;
  std::unique_ptr<TRunningMarker> marker_;
  bool failed_ = false;
  // A sudden end of the process removes the folder too.
  TSuddenEndStep suddenEnd_{[this] { Remove(); }};
};

}  // namespace pellux

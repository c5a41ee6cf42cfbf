#pragma once
// Services of the operating system the viewer relies on, without exposing
// the system's own types.
#include <memory>
#include <string>

#include "platform/core/streams.h"

namespace pellux {

// The program's own executable, opened read-only and close-on-exec through
// the kernel's link to it: never a path the caller could choose.
std::unique_ptr<TFileStream> OpenOwnExecutable();
// The path of the program's own executable (resolved), for tools.
std::string OwnExecutablePath();

// One private temporary folder per run (mode 0700, under $TMPDIR or /tmp),
// made on first use. Empty when it cannot be made.
class TPrivateTempDir {
public:
  TPrivateTempDir() = default;
  ~TPrivateTempDir();
  TPrivateTempDir(const TPrivateTempDir&) = delete;
  TPrivateTempDir& operator=(const TPrivateTempDir&) = delete;

  // The folder's path with a trailing '/', made now if needed; "" on failure.
  const std::string& Path();
  bool Exists() const { return !path_.empty(); }
  // Creates `name` inside the folder exclusively, not following links, mode
  // 0600 (an old file of that name in our folder is removed first) and
  // writes `size` bytes; "Cannot create file %s" (with the bare name when
  // the folder is missing) or "Stream write error" on failure.
  std::string WriteFile(const std::string& name, const void* data, size_t size);
  // Removes one entry of the folder by name; false when it was not there.
  static bool DeleteFile(const std::string& path);
  // Removes every entry (never following links) and the folder itself.
  void Remove();

private:
  std::string path_;
  bool failed_ = false;
};

// A web address fit to hand to the system's handler: http:// or https://
// (ASCII case-insensitive), or "www." which gets "http://"; no whitespace,
// control characters or NUL. Returns "" for anything else.
std::string CheckedWebAddress(const std::string& text);
// Starts the desktop's opener for a checked address with an argument vector
// (no shell), stdio on /dev/null, and reaps it in the background. Returns
// false when it could not be started.
bool SpawnWebOpener(const std::string& checkedAddress);

}  // namespace pellux

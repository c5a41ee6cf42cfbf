#pragma once
// Safe output for every writing command. A regular file or a new name is
// written through a temporary file in the same folder (created exclusively,
// with a name of this run) and renamed into place keeping the target's mode;
// a symbolic link is followed where the kernel's protected-links rule would
// (see output_name.h) and its target written that way; a device, FIFO,
// socket or folder is refused, and so is a file no one may write (a forced
// output folder replaces one, see TOutputFolder). On POSIX the target's folder
// is held open and the file created and renamed relative to it, so no name is
// resolved twice. "-" is standard output where the command allows it. Every
// write and the close are checked; on any failure, an interrupt, or when the
// object goes without Commit(), the temporary file is removed.
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tools/lib/interrupt_cleanup.h"
#include "tools/lib/unique_fd.h"

namespace pellux {

struct OutputRules {
  bool standardOutput = false;  // "-" writes to standard output
  bool executable = false;      // a new file gets 0755 less the umask, not 0666
};

// A folder that outputs are written into by name (see TOutputFolder). On
// POSIX `fd` holds it open; names in it are never followed as links.
struct TOutputFolderHandle {
  std::string path;
  int fd = -1;
};

class TOutputFile {
public:
  // Checks the target and opens the temporary file; std::runtime_error
  // "PATH: reason" when the target cannot be written.
  TOutputFile(const std::string& path, const OutputRules& rules);
  // `name` in `folder`: whatever stands at the name (a link too) is replaced
  // as it is, only a folder is refused.
  TOutputFile(const TOutputFolderHandle& folder, const std::string& name);
  ~TOutputFile();
  TOutputFile(const TOutputFile&) = delete;
  TOutputFile& operator=(const TOutputFile&) = delete;

  void Write(const void* data, size_t size);
  void Write(const std::vector<uint8_t>& bytes) { Write(bytes.data(), bytes.size()); }
  // Closes and renames the file into place.
  void Commit();
  // Closes the file and hands its temporary name (in the same folder) to the
  // caller, who renames it into place or removes it.
  std::string Finish();

  // The file written, as named by the user.
  const std::string& Name() const { return name_; }
  // The file that is replaced or created, links followed.
  const std::string& Target() const { return target_; }

private:
  // "-" names standard output where the command allows it; true when taken.
  bool TakeStandardOutput(const std::string& path, const OutputRules& rules);
  void OpenTemporary();
  void CloseFile();
  [[noreturn]] void fail(int error);
  void discard() noexcept;

  std::string name_;
  std::string target_;
  TUniqueFd ownFolder_;     // POSIX: the target's folder, when this object opened it
  int folder_ = -1;         // POSIX: the target's folder
  std::string folderPath_;  // the target's folder, for messages (and the path on Windows)
  std::string targetName_;  // the target's name in its folder
  std::string temporary_;   // the temporary file's name in that folder
  TInterruptCleanup cleanup_;
  int fd_ = -1;
  bool toStandardOutput_ = false;
  mode_t mode_ = 0;
  bool keepOwner_ = false;
  unsigned long owner_ = 0;
  unsigned long group_ = 0;
};

// One-shot: the whole of `bytes` into `path`.
void WriteOutputFile(const std::string& path, const std::vector<uint8_t>& bytes, const OutputRules& rules);

// Within an output folder: `from` renamed over `to`, and a name removed.
// std::runtime_error "FOLDER/NAME: reason" when the rename fails.
void RenameInFolder(const TOutputFolderHandle& folder, const std::string& from, const std::string& to);
void RemoveInFolder(const TOutputFolderHandle& folder, const std::string& name) noexcept;

}  // namespace pellux

#pragma once
// A folder a command writes several files into ('render', 'extract'). A
// folder that already holds anything is refused unless forced; forcing
// replaces only files of the names the command itself writes. Every file is
// written under a temporary name and renamed into place only when the run
// has finished (Keep), so a run that does not finish, for whatever reason,
// leaves the old files as they were; a folder it made goes again whole. On
// POSIX the folder is held open and no name in it is followed as a link.
#include <functional>
#include <string>
#include <vector>

#include "tools/lib/file_identity.h"
#include "tools/lib/interrupt_cleanup.h"
#include "tools/lib/output_file.h"
#include "tools/lib/unique_fd.h"

namespace pellux {

class TOutputFolder {
public:
  using NameTest = std::function<bool(const std::string& name)>;
  // `ours` says which names the command writes; `what` names the command's
  // files in the message that refuses a used folder.
  TOutputFolder(const std::string& path, bool force, const TInputFiles& inputs, const NameTest& ours,
               const std::string& what);
  ~TOutputFolder();
  TOutputFolder(const TOutputFolder&) = delete;
  TOutputFolder& operator=(const TOutputFolder&) = delete;

  void Write(const std::string& name, const std::vector<uint8_t>& bytes);
  // The run finished: everything written is put in place, and older files
  // of the command's names that this run did not write are removed.
  void Keep();
  const std::string& Path() const { return handle_.path; }

private:
  struct Pending {
    std::string temporary;
    std::string name;
  };
  void Open(const std::string& path);

  TOutputFolderHandle handle_;
  TUniqueFd folder_;  // POSIX: the folder itself
  TUniqueFd parent_;  // POSIX: the folder it is in, when made
  std::string madeName_;
  TUniqueFd aboveParent_;                    // POSIX: the folder the topmost made one is in
  TUniqueFd aboveFolder_;                    // POSIX: that one itself
  // After the descriptors they name, so that they are forgotten first.
  TInterruptCleanup cleanup_;
  TInterruptCleanup madeAbove_;              // the topmost folder made above it
  std::vector<std::string> madeAboveNames_;  // folders made above it, innermost first
  bool made_ = false;
  bool kept_ = false;
  std::vector<std::string> older_;  // the command's names that were there before
  std::vector<Pending> pending_;
};

}  // namespace pellux

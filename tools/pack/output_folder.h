#pragma once
// A folder a command writes several files into ('render', 'extract'). A
// folder that already holds anything is refused unless forced; forcing
// removes only files of the names the command itself writes. Files written
// by a run that does not finish are removed again, and so is a folder it
// made.
#include <functional>
#include <string>
#include <vector>

#include "tools/lib/file_identity.h"

namespace pellux {

class OutputFolder {
public:
  using NameTest = std::function<bool(const std::string& name)>;
  // `ours` says which names the command writes; `what` names the command's
  // files in the message that refuses a used folder.
  OutputFolder(const std::string& path, bool force, const InputFiles& inputs, const NameTest& ours,
               const std::string& what);
  ~OutputFolder();
  OutputFolder(const OutputFolder&) = delete;
  OutputFolder& operator=(const OutputFolder&) = delete;

  void Write(const std::string& name, const std::vector<uint8_t>& bytes);
  // The run finished: what was written stays.
  void Keep() { kept_ = true; }
  const std::string& Path() const { return path_; }

private:
  std::string path_;
  bool made_ = false;
  bool kept_ = false;
  std::vector<std::string> written_;
};

}  // namespace pellux

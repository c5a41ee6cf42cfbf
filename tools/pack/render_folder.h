#pragma once
// The folder 'render' writes its frames into. A folder that already holds
// anything is refused unless forced; forcing removes only the files render
// itself writes (frame-*.png, frames.tsv). Files written by a run that does
// not finish are removed again, and so is a folder it made.
#include <string>
#include <vector>

#include "tools/lib/file_identity.h"

class RenderFolder {
public:
  RenderFolder(const std::string& path, bool force, const InputFiles& inputs);
  ~RenderFolder();
  RenderFolder(const RenderFolder&) = delete;
  RenderFolder& operator=(const RenderFolder&) = delete;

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

// Whether `name` is one of the files render writes.
bool IsRenderOutputName(const std::string& name);

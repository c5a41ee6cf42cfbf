#pragma once
// The folder a harness process hands to the viewer as its temporary folder
// (TMPDIR): made on first use, removed with anything left in it when the
// process ends, so a run leaves nothing in /tmp.
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

class TFuzzScratchFolder {
public:
  TFuzzScratchFolder() {
    char pattern[] = "/tmp/pellux-fuzz-XXXXXX";
    if (!mkdtemp(pattern)) {
      std::perror("pellux-fuzz: cannot make a scratch folder");
      abort();
    }
    path_ = pattern;
    setenv("TMPDIR", path_.c_str(), 1);
  }
  ~TFuzzScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TFuzzScratchFolder(const TFuzzScratchFolder&) = delete;
  TFuzzScratchFolder& operator=(const TFuzzScratchFolder&) = delete;

  const std::string& Path() const { return path_; }

private:
  std::string path_;
};

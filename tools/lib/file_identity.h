#pragma once
// Files named on a command line: read whole, told apart by device and inode
// so that no command writes over one of its own inputs.
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pellux {

struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

// The file a path names, following links; nothing when it does not exist.
std::optional<FileIdentity> IdentityOf(const std::string& path);

// Reads every input of one command and remembers what it read.
class TInputFiles {
public:
  // The whole file ("-": standard input), read to its end so that pipes
  // work. std::runtime_error "PATH: reason" when it cannot be read.
  std::vector<uint8_t> Read(const std::string& path);
  // Remembers a file that is read elsewhere (the viewer a copy is made of).
  void Note(const std::string& path);
  // std::runtime_error when `path` is the same file as one of the inputs.
  void RefuseAsOutput(const std::string& path) const;

private:
  struct Input {
    std::string path;
    FileIdentity identity;
  };
  std::vector<Input> inputs_;
};

}  // namespace pellux

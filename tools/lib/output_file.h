#pragma once
// Safe output for every writing command. A regular file or a new name is
// written through a temporary file in the same folder (created exclusively,
// random name) and renamed into place keeping the target's mode; a symbolic
// link is followed and its target written that way; a device, FIFO, socket
// or folder is refused. "-" is standard output where the command allows it.
// Every write and the close are checked; on any failure, or when the object
// goes without Commit(), the temporary file is removed.
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace pellux {

struct OutputRules {
  bool standardOutput = false;  // "-" writes to standard output
  bool executable = false;      // a new file gets 0755 less the umask, not 0666
};

class OutputFile {
public:
  // Checks the target and opens the temporary file; std::runtime_error
  // "PATH: reason" when the target cannot be written.
  OutputFile(const std::string& path, const OutputRules& rules);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  void Write(const void* data, size_t size);
  void Write(const std::vector<uint8_t>& bytes) { Write(bytes.data(), bytes.size()); }
  // Closes and renames the file into place.
  void Commit();

  // The file written, as named by the user.
  const std::string& Name() const { return name_; }
  // The file that is replaced or created, links followed.
  const std::string& Target() const { return target_; }

private:
  // "-" names standard output where the command allows it; true when taken.
  bool TakeStandardOutput(const std::string& path, const OutputRules& rules);
  [[noreturn]] void fail(int error);
  void discard() noexcept;

  std::string name_;
  std::string target_;
  std::string temporary_;
  int fd_ = -1;
  bool toStandardOutput_ = false;
  mode_t mode_ = 0;
  bool keepOwner_ = false;
  unsigned long owner_ = 0;
  unsigned long group_ = 0;
};

// One-shot: the whole of `bytes` into `path`.
void WriteOutputFile(const std::string& path, const std::vector<uint8_t>& bytes, const OutputRules& rules);

}  // namespace pellux

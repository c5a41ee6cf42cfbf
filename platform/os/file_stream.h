#pragma once
// The class library's file stream, on the system's file calls.
#include <string>

#include "platform/core/streams.h"
#include "platform/os/system_file.h"

namespace pellux {

class TFileStream : public TStream {
public:
  // Opens not inherited by child processes; fmCreate creates or truncates
  // ("Cannot create file %s"), the others open an existing file ("Cannot open
  // file %s").
  TFileStream(const std::string& path, unsigned mode);
  ~TFileStream() override;

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  void SetSize(int64_t newSize) override;

  const std::string& FileName() const { return path_; }
  // The system's handle, for calls streams do not make (a mapping).
  TSystemFile Handle() const { return file_; }

private:
  std::string path_;
  TSystemFile file_ = kNoSystemFile;
};

}  // namespace pellux

#include "platform/os/file_stream.h"

#include <algorithm>
#include <vector>

#include "platform/core/errors.h"

namespace pellux {

void TMemoryStream::LoadFromFile(const std::string& path) {
  // Read to the end rather than trusting the size: pipes and special files
  // have none.
  TFileStream file(path, fmOpenRead);
  Clear();
  std::vector<uint8_t> chunk(1 << 16);
  for (;;) {
    int64_t n = file.Read(chunk.data(), static_cast<int64_t>(chunk.size()));
    if (n <= 0) break;
    Write(chunk.data(), n);
  }
  position_ = 0;
}

void TMemoryStream::SaveToFile(const std::string& path) {
  TFileStream file(path, fmCreate);
  file.WriteBuffer(data_.data(), static_cast<int64_t>(data_.size()));
}

TFileStream::TFileStream(const std::string& path, unsigned mode) : path_(path) {
  file_ = SystemFileOpen(path, mode);
  if (file_ != kNoSystemFile) return;
  if (mode == fmCreate) throw EFCreateError(FormatText(SFCreateError, path));
  throw EFOpenError(FormatText(SFOpenError, path));
}

TFileStream::~TFileStream() { SystemFileClose(file_); }

int64_t TFileStream::Read(void* buffer, int64_t count) {
  int64_t done = 0;
  auto* out = static_cast<uint8_t*>(buffer);
  while (done < count) {
    int64_t n = SystemFileRead(file_, out + done, count - done);
    if (n <= 0) break;
    done += n;
  }
  return done;
}

int64_t TFileStream::Write(const void* buffer, int64_t count) {
  int64_t done = 0;
  auto* in = static_cast<const uint8_t*>(buffer);
  while (done < count) {
    int64_t n = SystemFileWrite(file_, in + done, count - done);
    if (n <= 0) break;
    done += n;
  }
  return done;
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t result = SystemFileSeek(file_, offset, origin);
  if (result < 0) {
    // Seeking before the start clamps to 0, as the memory stream does.
    result = SystemFileSeek(file_, 0, TSeekOrigin::soCurrent);
    if (offset < 0 && origin != TSeekOrigin::soEnd) result = SystemFileSeek(file_, 0, TSeekOrigin::soBeginning);
  }
  return result < 0 ? 0 : result;
}

void TFileStream::SetSize(int64_t newSize) {
  if (!SystemFileResize(file_, std::max<int64_t>(newSize, 0))) throw EWriteError(SWriteError);
}

}  // namespace pellux

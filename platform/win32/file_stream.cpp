/*
 * Implements the file stream on a Win32 file handle, which the constructor opens and the
 * destructor closes. The mode is translated into access and sharing flags first. Read, Write, Seek
 * and SetSize all work on the handle's one file position, so each call starts where the last one
 * left it. Opening and resizing report failure by exception, Read and Write by a short count.
 */
#include "platform/win32/windows_api.h"

#include <algorithm>

#include "platform/core/errors.h"
#include "platform/core/streams.h"
#include "platform/win32/wide_text.h"

namespace pellux {

namespace {

HANDLE AsHandle(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

DWORD ShareFor(unsigned mode) {
  // fmCreate is compared as a whole value before the mode is split into sharing bits (0xF0) and
  // access bits (3): a created file is shared with nobody.
  if (mode == fmCreate) return 0;
  switch (mode & 0xF0) {
    case fmShareExclusive: return 0;
    // The flags name what others may still do, so denying reads leaves them only writing.
    case fmShareDenyRead: return FILE_SHARE_WRITE;
    case fmShareDenyNone: return FILE_SHARE_READ | FILE_SHARE_WRITE;
    default: return FILE_SHARE_READ;  // compat and deny-write
  }
}

DWORD AccessFor(unsigned mode) {
  if (mode == fmCreate) return GENERIC_READ | GENERIC_WRITE;
  switch (mode & 3) {
    case fmOpenWrite: return GENERIC_WRITE;
    case fmOpenReadWrite: return GENERIC_READ | GENERIC_WRITE;
    default: return GENERIC_READ;
  }
}

}  // namespace

TFileStream::TFileStream(const std::string& path, unsigned mode) : path_(path) {
  // No security attributes: the handle is not inherited by child processes.
  HANDLE file = ::CreateFileW(win32::WideFromUtf8(path).c_str(), AccessFor(mode), ShareFor(mode), nullptr,
                              mode == fmCreate ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  // Throwing here means the destructor does not run, so there is no handle to close.
  if (file == INVALID_HANDLE_VALUE) {
    if (mode == fmCreate) throw EFCreateError(FormatMessage(SFCreateError, path));
    throw EFOpenError(FormatMessage(SFOpenError, path));
  }
  handle_ = reinterpret_cast<intptr_t>(file);
}

TFileStream::~TFileStream() {
  if (AsHandle(handle_) != INVALID_HANDLE_VALUE) ::CloseHandle(AsHandle(handle_));
}

int64_t TFileStream::Read(void* buffer, int64_t count) {
  int64_t done = 0;
  auto* out = static_cast<uint8_t*>(buffer);
  while (done < count) {
    DWORD n = 0;
    // ReadFile takes a 32-bit count, so large requests go in pieces of at most 1 GiB: 2.5 GiB
    // takes three calls. The cap also keeps the cast from losing bits.
    DWORD chunk = static_cast<DWORD>(std::min<int64_t>(count - done, 1 << 30));
    // End of file and an error both end the loop, and the caller gets the bytes read so far. A
    // count of zero or less reads nothing and returns 0.
    if (!::ReadFile(AsHandle(handle_), out + done, chunk, &n, nullptr) || n == 0) break;
    done += n;
  }
  return done;
}

int64_t TFileStream::Write(const void* buffer, int64_t count) {
  int64_t done = 0;
  auto* in = static_cast<const uint8_t*>(buffer);
  while (done < count) {
    DWORD n = 0;
    DWORD chunk = static_cast<DWORD>(std::min<int64_t>(count - done, 1 << 30));
    if (!::WriteFile(AsHandle(handle_), in + done, chunk, &n, nullptr) || n == 0) break;
    done += n;
  }
  return done;
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  DWORD method = origin == TSeekOrigin::soBeginning ? FILE_BEGIN
                 : origin == TSeekOrigin::soCurrent ? FILE_CURRENT
                                                    : FILE_END;
  LARGE_INTEGER distance{}, result{};
  distance.QuadPart = offset;
  // A failed call leaves the position unmoved. At position 4, moving by -10 from the current
  // position fails, and the retry goes to the beginning and returns 0.
  if (!::SetFilePointerEx(AsHandle(handle_), distance, &result, method)) {
    // Seeking before the start clamps to 0, as the memory stream does.
    LARGE_INTEGER zero{};
    ::SetFilePointerEx(AsHandle(handle_), zero, &result, offset < 0 && method != FILE_END ? FILE_BEGIN : FILE_CURRENT);
  }
  return result.QuadPart < 0 ? 0 : result.QuadPart;
}

void TFileStream::SetSize(int64_t newSize) {
  // The end moves; the position stays where it was, as on POSIX.
  LARGE_INTEGER zero{}, here{}, size{};
  size.QuadPart = std::max<int64_t>(newSize, 0);
  HANDLE file = AsHandle(handle_);
  // SetEndOfFile cuts or extends at the current position, so the old position is saved in here
  // before moving to the new size. The && chain keeps a failed move from cutting the file at the
  // wrong place.
  bool ok = ::SetFilePointerEx(file, zero, &here, FILE_CURRENT) && ::SetFilePointerEx(file, size, nullptr, FILE_BEGIN) &&
            ::SetEndOfFile(file);
  ::SetFilePointerEx(file, here, nullptr, FILE_BEGIN);
  // Thrown only after the position has been put back.
  if (!ok) throw EWriteError(SWriteError);
}

}  // namespace pellux

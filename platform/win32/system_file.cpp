/*
 * Opens, reads, writes, seeks and resizes files through Win32 handles carried as TSystemFile
 * values. An open turns the mode bits into access and sharing flags and the UTF-8 path into wide
 * text. A read or write may move fewer bytes than asked, so a caller that needs them all must go
 * on from the returned count. Failures come back as kNoSystemFile, -1 or false, never as
 * exceptions of their own.
 */
#include "platform/win32/windows_api.h"

#include <algorithm>

#include "platform/os/system_file.h"
#include "platform/win32/wide_text.h"

namespace pellux {

namespace {

HANDLE AsHandle(TSystemFile file) { return reinterpret_cast<HANDLE>(file); }

// Sharing sits in bits 4 to 7 of the mode, access in the lowest two, so each is masked out alone.
// fmCreate is a mode of its own and must be compared whole before any masking.
DWORD ShareFor(unsigned mode) {
  if (mode == fmCreate) return 0;
  switch (mode & 0xF0) {
    case fmShareExclusive: return 0;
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

TSystemFile SystemFileOpen(const std::string& path, unsigned mode) {
  // No security attributes: the handle is not inherited by child processes.
  HANDLE file = ::CreateFileW(win32::WideFromUtf8(path).c_str(), AccessFor(mode), ShareFor(mode), nullptr,
                              mode == fmCreate ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  // Win32 reports a failed open as INVALID_HANDLE_VALUE, not null.
  return file == INVALID_HANDLE_VALUE ? kNoSystemFile : reinterpret_cast<TSystemFile>(file);
}

void SystemFileClose(TSystemFile file) {
  if (file != kNoSystemFile) ::CloseHandle(AsHandle(file));
}

int64_t SystemFileRead(TSystemFile file, void* buffer, int64_t count) {
  DWORD n = 0;
  // ReadFile takes a 32-bit count, so one call moves at most 1 GiB: a request for 3 GiB returns
  // 1073741824 or less.
  DWORD chunk = static_cast<DWORD>(std::min<int64_t>(count, 1 << 30));
  // The end of the file is a count of 0, not a failure; only other errors give -1.
  if (!::ReadFile(AsHandle(file), buffer, chunk, &n, nullptr)) return ::GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
  return n;
}

int64_t SystemFileWrite(TSystemFile file, const void* buffer, int64_t count) {
  DWORD n = 0;
  DWORD chunk = static_cast<DWORD>(std::min<int64_t>(count, 1 << 30));
  if (!::WriteFile(AsHandle(file), buffer, chunk, &n, nullptr)) return -1;
  return n;
}

int64_t SystemFileSeek(TSystemFile file, int64_t offset, TSeekOrigin origin) {
  DWORD method = origin == TSeekOrigin::soBeginning ? FILE_BEGIN
                 : origin == TSeekOrigin::soCurrent ? FILE_CURRENT
                                                    : FILE_END;
  LARGE_INTEGER distance{}, result{};
  distance.QuadPart = offset;
  if (!::SetFilePointerEx(AsHandle(file), distance, &result, method)) return -1;
  // The result is the new position from the start of the file, so an offset of 0 from soCurrent
  // just asks for it.
  return result.QuadPart;
}

bool SystemFileResize(TSystemFile file, int64_t size) {
  // The end moves; the position stays where it was, as on POSIX.
  LARGE_INTEGER zero{}, here{}, end{};
  end.QuadPart = size;
  HANDLE handle = AsHandle(file);
  // SetEndOfFile cuts or extends at the current position, so that is saved first and put back even
  // if the resize fails.
  if (!::SetFilePointerEx(handle, zero, &here, FILE_CURRENT)) return false;
  bool ok = ::SetFilePointerEx(handle, end, nullptr, FILE_BEGIN) && ::SetEndOfFile(handle);
  ::SetFilePointerEx(handle, here, nullptr, FILE_BEGIN);
  return ok;
}

}  // namespace pellux

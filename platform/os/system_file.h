#pragma once
// The system's file calls under TFileStream. Paths are UTF-8.
#include <cstdint>
#include <string>

#include "platform/core/streams.h"

namespace pellux {

// An open file of the system; kNoSystemFile when none.
using TSystemFile = intptr_t;
inline constexpr TSystemFile kNoSystemFile = -1;

// Opens with the class library's mode bits: fmCreate creates or truncates a
// file for reading and writing; otherwise the low bits choose fmOpenRead,
// fmOpenWrite or fmOpenReadWrite of an existing file and the fmShare* bits
// what others may do while it is open: the system's share modes on Windows,
// advisory locks on POSIX (compat counts as deny-write there, so readers
// share a file and a writer has it alone). The handle is not inherited by child processes. kNoSystemFile on
// failure.
TSystemFile SystemFileOpen(const std::string& path, unsigned mode);
void SystemFileClose(TSystemFile file);
// Moves at most `count` bytes; returns how many moved (0 at the end of the
// file), -1 on an error. Interrupted calls are retried.
int64_t SystemFileRead(TSystemFile file, void* buffer, int64_t count);
int64_t SystemFileWrite(TSystemFile file, const void* buffer, int64_t count);
// Returns the new position, -1 when the system refuses the move.
int64_t SystemFileSeek(TSystemFile file, int64_t offset, TSeekOrigin origin);
// Cuts or extends the file to `size` bytes; false on failure.
bool SystemFileResize(TSystemFile file, int64_t size);

}  // namespace pellux

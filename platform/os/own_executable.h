#pragma once
// The program's own executable file: where the payload of a presentation is.
#include <memory>
#include <string>

#include "platform/core/shared_bytes.h"
#include "platform/os/file_stream.h"

namespace pellux {

// How the program holds its own file: for reading, shared for reading only
// (nobody may write it while it is open).
inline constexpr unsigned kOwnFileMode = fmOpenRead | fmShareDenyWrite;

// Opens the running program's own file in kOwnFileMode, through the
// system's own record of it: never a path the caller could choose. Raises
// EFOpenError ("Cannot open file %s") when the system refuses.
std::unique_ptr<TFileStream> OpenOwnExecutable();

// `size` bytes of `file` from `offset`, mapped rather than read, when `file`
// is the running program's own file and the system keeps that from
// shrinking while the program runs: the mapping can never lose its pages.
// Null otherwise, and when the system refuses the mapping: the caller then
// reads the bytes.
TSharedBytes MapOwnExecutablePart(TStream& file, int64_t offset, int64_t size);

// The full path of the running program's own file, for tools; "" when the
// system cannot say.
std::string OwnExecutablePath();

}  // namespace pellux

#pragma once
// The program's own executable file: where the payload of a presentation is.
#include <memory>
#include <string>

#include "platform/os/file_stream.h"

namespace pellux {

// How the program holds its own file: for reading, shared for reading only
// (nobody may write it while it is open).
inline constexpr unsigned kOwnFileMode = fmOpenRead | fmShareDenyWrite;

// Opens the running program's own file in kOwnFileMode, through the
// system's own record of it: never a path the caller could choose. Raises
// EFOpenError ("Cannot open file %s") when the system refuses.
std::unique_ptr<TFileStream> OpenOwnExecutable();

// The full path of the running program's own file, for tools; "" when the
// system cannot say.
std::string OwnExecutablePath();

}  // namespace pellux

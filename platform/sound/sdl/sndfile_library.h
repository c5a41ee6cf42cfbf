#pragma once
// The sound-file decoder's calls, bound at run time (see dynamic_library.h).
#include <sndfile.h>

namespace pellux {

namespace platform_sound {

// clang-format off
#define PELLUX_SNDFILE_CALLS(X) X(sf_open) X(sf_open_virtual) X(sf_readf_float) X(sf_close)
// clang-format on

struct SndfileCalls {
#define PELLUX_DECLARE_CALL(name) decltype(::name)* name = nullptr;
  PELLUX_SNDFILE_CALLS(PELLUX_DECLARE_CALL)
#undef PELLUX_DECLARE_CALL
};

// Null when the library, or any call of it we use, is missing.
const SndfileCalls* SndfileLibrary();

}  // namespace platform_sound

}  // namespace pellux

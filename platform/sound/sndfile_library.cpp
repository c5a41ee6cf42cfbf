/*
 * Expands the SndfileLibrary() loader in a top-level platform_sound namespace.
 */
#include "platform/sound/sndfile_library.h"

#include "platform/sound/dynamic_library.h"

namespace platform_sound {

PELLUX_DEFINE_LIBRARY_LOADER(SndfileCalls, SndfileLibrary, decoder, PELLUX_SNDFILE_CALLS)

}  // namespace platform_sound

/*
 * Expands the run-time loader that gives SndfileLibrary() its table of sound-file decoder calls.
 */
#include "platform/sound/sdl/sndfile_library.h"

#include "platform/sound/sdl/dynamic_library.h"

namespace pellux {

namespace platform_sound {

PELLUX_DEFINE_LIBRARY_LOADER(SndfileCalls, SndfileLibrary, decoder, PELLUX_SNDFILE_CALLS)

}  // namespace platform_sound

}  // namespace pellux

/*
 * Expands the run-time loader that gives SdlLibrary() its table of SDL calls.
 */
#include "platform/sound/sdl/sdl_library.h"

#include "platform/sound/sdl/dynamic_library.h"

namespace pellux {

namespace platform_sound {

PELLUX_DEFINE_LIBRARY_LOADER(SdlCalls, SdlLibrary, audio, PELLUX_SDL_CALLS)

}  // namespace platform_sound

}  // namespace pellux

/*
 * Expands the SdlLibrary() loader in a top-level platform_sound namespace.
 */
#include "platform/sound/sdl_library.h"

#include "platform/sound/dynamic_library.h"

namespace platform_sound {

PELLUX_DEFINE_LIBRARY_LOADER(SdlCalls, SdlLibrary, audio, PELLUX_SDL_CALLS)

}  // namespace platform_sound

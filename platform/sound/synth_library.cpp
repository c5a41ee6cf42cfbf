/*
 * Expands the shared loader macro for the synthesizer library's table of calls.
 */
#include "platform/sound/synth_library.h"

#include "platform/sound/dynamic_library.h"

namespace platform_sound {

PELLUX_DEFINE_LIBRARY_LOADER(SynthCalls, SynthLibrary, synthesizer, PELLUX_SYNTH_CALLS)

}  // namespace platform_sound

/*
 * Expands the run-time loader that gives SynthLibrary() its table of FluidSynth calls.
 */
#include "platform/sound/sdl/synth_library.h"

#include "platform/sound/sdl/dynamic_library.h"

namespace pellux {

namespace platform_sound {

PELLUX_DEFINE_LIBRARY_LOADER(SynthCalls, SynthLibrary, synthesizer, PELLUX_SYNTH_CALLS)

}  // namespace platform_sound

}  // namespace pellux

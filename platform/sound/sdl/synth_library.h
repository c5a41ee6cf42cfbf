#pragma once
// The MIDI synthesizer's calls, bound at run time (see dynamic_library.h).
#include <fluidsynth.h>

namespace pellux {

namespace platform_sound {

// clang-format off
#define PELLUX_SYNTH_CALLS(X) X(fluid_set_log_function) X(new_fluid_settings) X(delete_fluid_settings)  \
  X(fluid_settings_setnum) X(fluid_settings_setint) X(new_fluid_synth)  \
  X(delete_fluid_synth) X(fluid_is_soundfont) X(fluid_synth_sfload)  \
  X(fluid_synth_get_sfont_by_id) X(fluid_synth_add_sfont) X(fluid_synth_remove_sfont)  \
  X(fluid_synth_program_reset) X(fluid_synth_noteon) X(fluid_synth_noteoff)  \
  X(fluid_synth_key_pressure) X(fluid_synth_cc) X(fluid_synth_program_change)  \
  X(fluid_synth_channel_pressure) X(fluid_synth_pitch_bend) X(fluid_synth_sysex)  \
  X(fluid_synth_write_float) X(fluid_synth_get_active_voice_count)
// clang-format on

struct SynthCalls {
#define PELLUX_DECLARE_CALL(name) decltype(::name)* name = nullptr;
  PELLUX_SYNTH_CALLS(PELLUX_DECLARE_CALL)
#undef PELLUX_DECLARE_CALL
};

// Null when the library, or any call of it we use, is missing.
const SynthCalls* SynthLibrary();

}  // namespace platform_sound

}  // namespace pellux

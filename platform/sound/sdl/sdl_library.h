#pragma once
// SDL's audio calls, bound at run time (see dynamic_library.h).
#include <SDL.h>

namespace pellux {

namespace platform_sound {

// clang-format off
#define PELLUX_SDL_CALLS(X) X(SDL_LogGetOutputFunction) X(SDL_LogSetOutputFunction) X(SDL_SetHint)  \
  X(SDL_InitSubSystem) X(SDL_QuitSubSystem) X(SDL_AudioInit) X(SDL_AudioQuit)  \
  X(SDL_OpenAudioDevice) X(SDL_GetCurrentAudioDriver) X(SDL_PauseAudioDevice)  \
  X(SDL_CloseAudioDevice)
// clang-format on

struct SdlCalls {
#define PELLUX_DECLARE_CALL(name) decltype(::name)* name = nullptr;
  PELLUX_SDL_CALLS(PELLUX_DECLARE_CALL)
#undef PELLUX_DECLARE_CALL
};

// Null when the library, or any call of it we use, is missing.
const SdlCalls* SdlLibrary();

}  // namespace platform_sound

}  // namespace pellux

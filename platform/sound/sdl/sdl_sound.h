#pragma once
// The SDL implementation of the sound service: our own mixer of any number
// of sounds on one SDL audio output, WAV and MP3 decoded by libsndfile, MIDI
// synthesised by FluidSynth. What is here beyond the service (result codes,
// the sound font, offline rendering) is for this implementation's own users:
// its tests, offline tools and benchmarks.
#include <cstddef>
#include <string>
#include <vector>

#include "platform/sound/sound_service.h"

namespace pellux {

namespace platform_sound {

// Every sound is rendered at this rate, interleaved stereo float.
inline constexpr int kOutputRate = 44100;

// This implementation's result codes; SoundResultText gives the text.
enum SoundResult : uint32_t {
  srFileNotFound = 1,
  srFileUnreadable,
  srEmptyFile,
  srNotMidi,
  srDamagedMidi,
  srNotMp3,
  srNoSoundFont,
  srNotOpen,
  srBadWave,
  // Conditions of sounds that open and keep time but play silently because
  // a library is not installed.
  srNoAudioOutput,
  srNoSynthesizer,
  srNoMp3Decoder,
  srNoWaveDecoder,
};

// The audio libraries are loaded at run time by these sonames, so that a
// presentation starts where they are missing. Tests may point them elsewhere
// before the first sound is made; each is looked for once per process.
struct SoundLibraryNames {
  std::string audio = "libSDL2-2.0.so.0";
  std::string synthesizer = "libfluidsynth.so.3";
  std::string decoder = "libsndfile.so.1";
};
void SetSoundLibraryNames(SoundLibraryNames names);

// Where a General MIDI sound font is looked for, in order; the first that
// loads is used, once per process. Call before the first MIDI file opens.
// A MIDI file opens without a sound font too, and any sound opens where a
// library it needs is missing: it then plays silently, its time advancing,
// and its Condition() says why (srNoSoundFont, srNoAudioOutput, ...).
void SetSoundFontCandidates(std::vector<std::string> paths);
// The default candidates: the usual system places.
std::vector<std::string> DefaultSoundFontCandidates();

// Use no device: the mixer advances only through RenderOffline. Call before
// the first sound plays (tests and offline rendering).
void UseOfflineOutput();
// Mixes the next `frames` frames of interleaved stereo into `out`.
void RenderOffline(float* out, size_t frames);

}  // namespace platform_sound

}  // namespace pellux

#pragma once
// Our mixer: any number of sounds at once plus the one WAV channel, rendered
// on request. The audio output pulls from it; tests render it directly.
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/sound/sdl/voice.h"

namespace pellux {

namespace platform_sound {

class WaveVoice;

class Mixer {
public:
  // A voice that is already playing, or has finished, is left as it is.
  void Start(const std::shared_ptr<Voice>& voice);
  void Halt(const Voice* voice);
  // Halts the voice and frees its decoder, out of the audio thread's way.
  void Release(Voice* voice);
  bool Sounding(const Voice* voice) const;

  void StartWave(std::shared_ptr<WaveVoice> voice);
  void StopWave();
  bool WaveSounding(const void* clip) const;

  // Mixes the next `frames` stereo frames into `out` (overwritten), clipped.
  void Render(float* out, size_t frames);
  // Drops every voice.
  void Clear();

private:
  mutable std::mutex lock_;
  std::vector<std::shared_ptr<Voice>> playing_;
  std::shared_ptr<WaveVoice> wave_;
  std::vector<float> scratch_;
};

}  // namespace platform_sound

}  // namespace pellux

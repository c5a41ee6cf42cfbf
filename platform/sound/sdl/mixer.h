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

class TWaveVoice;

class TMixer {
public:
  // A voice that is already playing, or has finished, is left as it is.
  void Start(const std::shared_ptr<TVoice>& voice);
  void Halt(const TVoice* voice);
  // Halts the voice and frees its decoder, out of the audio thread's way.
  void Release(TVoice* voice);
  bool Sounding(const TVoice* voice) const;

  void StartWave(std::shared_ptr<TWaveVoice> voice);
  void StopWave();
  bool WaveSounding(const void* clip) const;

  // Mixes the next `frames` stereo frames into `out` (overwritten), clipped.
  void Render(float* out, size_t frames);
  // Drops every voice.
  void Clear();

private:
  mutable std::mutex lock_;
  std::vector<std::shared_ptr<TVoice>> playing_;
  std::shared_ptr<TWaveVoice> wave_;
  std::vector<float> scratch_;
};

}  // namespace platform_sound

}  // namespace pellux

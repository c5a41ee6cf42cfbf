#pragma once
// One sound as the mixer sees it.
#include <cstddef>
#include <cstdint>

namespace pellux {

namespace platform_sound {

class TVoice {
public:
  virtual ~TVoice() = default;
  // Writes the next `frames` frames of interleaved stereo into `out` and
  // returns how many it wrote; fewer than asked only when the sound has ended.
  virtual size_t Render(float* out, size_t frames) = 0;
  virtual bool Finished() const = 0;
  // Frees the decoder; the voice is finished from now on.
  virtual void Release() = 0;
  // A SoundResult: srOk, or why this sound plays silently.
  virtual uint32_t Condition() const { return 0; }
};

}  // namespace platform_sound

}  // namespace pellux

#pragma once
// A sound that is heard as silence for as long as it would have played: what
// a sound becomes when the library that would decode it is missing.
#include <algorithm>
#include <cstdint>

#include "platform/sound/sdl/voice.h"

namespace pellux {

namespace platform_sound {

class TSilentVoice : public TVoice {
public:
  TSilentVoice(uint64_t frames, uint32_t condition) : left_(frames), condition_(condition) {}
  size_t Render(float* out, size_t frames) override {
    size_t n = static_cast<size_t>(std::min<uint64_t>(frames, left_));
    std::fill(out, out + n * 2, 0.0f);
    left_ -= n;
    return n;
  }
  bool Finished() const override { return left_ == 0; }
  void Release() override { left_ = 0; }
  uint32_t Condition() const override { return condition_; }

private:
  uint64_t left_;
  uint32_t condition_;
};

}  // namespace platform_sound

}  // namespace pellux

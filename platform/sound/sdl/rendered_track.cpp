// The offline sound track: the mixer advanced to exact times at the output
// rate and converted to the track's rate as it goes.
#include <algorithm>
#include <mutex>

#include "platform/sound/sdl/sdl_sound.h"

namespace pellux {

namespace platform_sound {

namespace {

// 44100 Hz to 48000 Hz: output frame n lies at input position n * 147 / 160.
constexpr int64_t kInputStep = 147;
constexpr int64_t kOutputStep = 160;
static_assert(kOutputRate * kOutputStep == kRenderedRate * kInputStep);

class TRenderedTrack {
public:
  static TRenderedTrack& Instance() {
    static TRenderedTrack track;
    return track;
  }

  void Until(int64_t ms, std::vector<float>& out) {
    std::lock_guard<std::mutex> hold(lock_);
    const int64_t target = ms * kOutputRate / 1000;
    if (target > mixed_) {
      const size_t frames = static_cast<size_t>(target - mixed_);
      const size_t old = input_.size();
      input_.resize(old + frames * 2);
      RenderOffline(input_.data() + old, frames);
      mixed_ = target;
    }
    Convert(out, false);
  }

  void Finish(std::vector<float>& out) {
    std::lock_guard<std::mutex> hold(lock_);
    Convert(out, true);
  }

private:
  float Sample(int64_t index, int channel) const {
    if (index < base_ || index >= mixed_) return 0.0f;
    return input_[static_cast<size_t>((index - base_) * 2 + channel)];
  }

  // Every output frame whose interpolation window has been mixed; at the end
  // also those reaching past it (silence there), up to the last mixed time.
  void Convert(std::vector<float>& out, bool atEnd) {
    for (;;) {
      const int64_t position = produced_ * kInputStep;
      const int64_t index = position / kOutputStep;
      if (atEnd ? index >= mixed_ : index + 2 >= mixed_) break;
      const float x = float(position % kOutputStep) / float(kOutputStep);
      for (int c = 0; c < 2; ++c) {
        const float p0 = Sample(index - 1, c), p1 = Sample(index, c), p2 = Sample(index + 1, c),
                    p3 = Sample(index + 2, c);
        out.push_back(p1 + 0.5f * x *
                               (p2 - p0 + x * (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3 +
                                               x * (3.0f * (p1 - p2) + p3 - p0))));
      }
      ++produced_;
    }
    // Keep only the window the next frame needs.
    const int64_t keepFrom = std::max<int64_t>(base_, produced_ * kInputStep / kOutputStep - 1);
    if (keepFrom > base_) {
      const int64_t drop = std::min<int64_t>(keepFrom, mixed_) - base_;
      input_.erase(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(drop * 2));
      base_ += drop;
    }
  }

  std::mutex lock_;
  std::vector<float> input_;  // mixed frames from index base_ on
  int64_t base_ = 0;
  int64_t mixed_ = 0;         // input frames mixed so far
  int64_t produced_ = 0;      // output frames handed out
};

}  // namespace

bool RenderInsteadOfPlaying() {
  UseOfflineOutput();
  return true;
}

void RenderSoundUntil(int64_t ms, std::vector<float>& out) { TRenderedTrack::Instance().Until(ms, out); }

void FinishRenderedSound(std::vector<float>& out) { TRenderedTrack::Instance().Finish(out); }

}  // namespace platform_sound

}  // namespace pellux

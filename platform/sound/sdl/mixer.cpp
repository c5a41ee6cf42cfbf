#include "platform/sound/sdl/mixer.h"

#include <algorithm>

#include "platform/sound/sdl/sampled_voice.h"

namespace pellux {

namespace platform_sound {

void TMixer::Start(const std::shared_ptr<TVoice>& voice) {
  std::lock_guard<std::mutex> hold(lock_);
  if (voice->Finished()) return;
  if (std::find(playing_.begin(), playing_.end(), voice) == playing_.end()) playing_.push_back(voice);
}

void TMixer::Halt(const TVoice* voice) {
  std::lock_guard<std::mutex> hold(lock_);
  std::erase_if(playing_, [voice](const std::shared_ptr<TVoice>& v) { return v.get() == voice; });
}

void TMixer::Release(TVoice* voice) {
  std::lock_guard<std::mutex> hold(lock_);
  std::erase_if(playing_, [voice](const std::shared_ptr<TVoice>& v) { return v.get() == voice; });
  voice->Release();
}

bool TMixer::Sounding(const TVoice* voice) const {
  std::lock_guard<std::mutex> hold(lock_);
  return std::any_of(playing_.begin(), playing_.end(),
                     [voice](const std::shared_ptr<TVoice>& v) { return v.get() == voice; });
}

void TMixer::StartWave(std::shared_ptr<TWaveVoice> voice) {
  std::lock_guard<std::mutex> hold(lock_);
  wave_ = std::move(voice);
}

void TMixer::StopWave() {
  std::lock_guard<std::mutex> hold(lock_);
  wave_.reset();
}

bool TMixer::WaveSounding(const void* clip) const {
  std::lock_guard<std::mutex> hold(lock_);
  return wave_ && wave_->clip() == clip;
}

void TMixer::Render(float* out, size_t frames) {
  std::lock_guard<std::mutex> hold(lock_);
  std::fill(out, out + frames * 2, 0.0f);
  if (scratch_.size() < frames * 2) scratch_.resize(frames * 2);
  auto add = [&](TVoice& voice) {
    size_t got = voice.Render(scratch_.data(), frames);
    for (size_t i = 0; i < got * 2; ++i) out[i] += scratch_[i];
  };
  for (const auto& voice : playing_) add(*voice);
  if (wave_) add(*wave_);
  std::erase_if(playing_, [](const std::shared_ptr<TVoice>& v) { return v->Finished(); });
  if (wave_ && wave_->Finished()) wave_.reset();
  for (size_t i = 0; i < frames * 2; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
}

void TMixer::Clear() {
  std::lock_guard<std::mutex> hold(lock_);
  playing_.clear();
  wave_.reset();
}

}  // namespace platform_sound

}  // namespace pellux

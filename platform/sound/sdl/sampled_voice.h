#pragma once
// Sampled sounds through the sound-file library: MP3 streamed from a file,
// WAV decoded from memory.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/sound/sdl/rate_converter.h"
#include "platform/sound/sdl/voice.h"

namespace pellux {

namespace platform_sound {

// A decoded WAV image: stereo frames at its own rate.
class WaveClip {
public:
  WaveClip(std::vector<float> frames, int rate) : frames_(std::move(frames)), rate_(rate) {}
  const std::vector<float>& frames() const { return frames_; }
  size_t FrameCount() const { return frames_.size() / 2; }
  int rate() const { return rate_; }

private:
  std::vector<float> frames_;
  int rate_;
};

class WaveVoice : public Voice, private StereoSource {
public:
  explicit WaveVoice(std::shared_ptr<const WaveClip> clip);
  size_t Render(float* out, size_t frames) override;
  bool Finished() const override { return released_ || converter_.Finished(); }
  void Release() override { released_ = true; }
  const WaveClip* clip() const { return clip_.get(); }

private:
  size_t ReadStereo(float* out, size_t frames) override;
  std::shared_ptr<const WaveClip> clip_;
  RateConverter converter_;
  size_t position_ = 0;
  bool released_ = false;
};

class Mp3Voice : public Voice, private StereoSource {
public:
  // SoundError when the file does not decode.
  explicit Mp3Voice(const std::string& path);
  ~Mp3Voice() override;
  size_t Render(float* out, size_t frames) override;
  bool Finished() const override { return !decoder_ || converter_->Finished(); }
  void Release() override;

private:
  size_t ReadStereo(float* out, size_t frames) override;
  struct Decoder;
  std::unique_ptr<Decoder> decoder_;
  std::unique_ptr<RateConverter> converter_;
};

// Checks that a sound file exists, is readable and is not empty; a SoundResult.
uint32_t CheckSoundFile(const std::string& path);

}  // namespace platform_sound

}  // namespace pellux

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

// A decoded WAV image: stereo frames at its own rate. Without a decoder it
// is silence as long as the image, and its condition says why.
class TWaveClip {
public:
  TWaveClip(std::vector<float> frames, int rate) : frames_(std::move(frames)), count_(frames_.size() / 2), rate_(rate) {}
  TWaveClip(size_t silentFrames, int rate, uint32_t condition)
      : count_(silentFrames), rate_(rate), condition_(condition) {}
  // Interleaved stereo; empty for a silent clip.
  const std::vector<float>& frames() const { return frames_; }
  size_t FrameCount() const { return count_; }
  int rate() const { return rate_; }
  uint32_t condition() const { return condition_; }

private:
  std::vector<float> frames_;
  size_t count_;
  int rate_;
  uint32_t condition_ = 0;
};

class TWaveVoice : public TVoice, private TStereoSource {
public:
  explicit TWaveVoice(std::shared_ptr<const TWaveClip> clip);
  size_t Render(float* out, size_t frames) override;
  bool Finished() const override { return released_ || converter_.Finished(); }
  void Release() override { released_ = true; }
  const TWaveClip* clip() const { return clip_.get(); }

private:
  size_t ReadStereo(float* out, size_t frames) override;
  std::shared_ptr<const TWaveClip> clip_;
  TRateConverter converter_;
  size_t position_ = 0;
  bool released_ = false;
};

class TMp3Voice : public TVoice, private TStereoSource {
public:
  // SoundError when the file does not decode.
  explicit TMp3Voice(const std::string& path);
  ~TMp3Voice() override;
  size_t Render(float* out, size_t frames) override;
  bool Finished() const override { return !decoder_ || converter_->Finished(); }
  void Release() override;

private:
  size_t ReadStereo(float* out, size_t frames) override;
  struct Decoder;
  std::unique_ptr<Decoder> decoder_;
  std::unique_ptr<TRateConverter> converter_;
};

// An MP3 file timed by its frame headers and heard as silence, for when the
// decoder library is missing. SoundError as for TMp3Voice.
std::shared_ptr<TVoice> SilentMp3Voice(const std::string& path);

// Checks that a sound file exists, is readable and is not empty; a SoundResult.
uint32_t CheckSoundFile(const std::string& path);

}  // namespace platform_sound

}  // namespace pellux

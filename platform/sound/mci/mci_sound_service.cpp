// The sound service on the system's own players: MIDI and MP3 files through
// the media control interface, WAV images from memory through the WAV player.
#include "platform/sound/mci/mci_text.h"
#include <mmsystem.h>

#include <chrono>
#include <mutex>

#include "platform/sound/mci/mci_device.h"
#include "platform/sound/mci/wave_image.h"
#include "platform/sound/sound_service.h"

namespace pellux::platform_sound {

class TWaveClip {
public:
  explicit TWaveClip(WaveImage image) : image_(std::move(image)) {}
  const WaveImage& Image() const { return image_; }

private:
  WaveImage image_;
};

namespace {

class TMciFileSound : public TFileSound {
public:
  explicit TMciFileSound(const std::string& path) {
    if (uint32_t result = device_.Open(path); result != 0) throw SoundError(result);
  }
  uint32_t Play() override { return device_.Play(); }
  uint32_t Stop() override { return device_.Stop(); }
  uint32_t Close() override { return device_.Close(); }
  bool Sounding() const override { return device_.Mode() == "playing"; }
  uint32_t Condition() const override { return srOk; }
  int64_t LengthMilliseconds() const override { return device_.LengthMilliseconds(); }

private:
  TMciDevice device_;
};

// The one WAV channel. The clip sounding is held here, so its bytes stay
// while the player reads them; the player is silenced before they go.
class TWaveChannel {
public:
  static TWaveChannel& Instance() {
    static TWaveChannel channel;
    return channel;
  }

  void Play(std::shared_ptr<const TWaveClip> clip) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (shutDown_ || !clip) {
      SilenceLocked();
      return;
    }
    // SND_NODEFAULT: a WAV the system cannot play stays silent rather than
    // giving the system's default sound.
    const auto* sound = reinterpret_cast<LPCWSTR>(clip->Image().bytes.data());
    if (!::PlaySoundW(sound, nullptr, SND_MEMORY | SND_ASYNC | SND_NODEFAULT)) {
      SilenceLocked();
      return;
    }
    // Starting the new sound stopped the old one: its bytes may go now.
    current_ = std::move(clip);
    started_ = std::chrono::steady_clock::now();
  }

  void Stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    SilenceLocked();
  }

  bool Sounding(const TWaveClip* clip) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!clip || current_.get() != clip) return false;
    auto played = std::chrono::steady_clock::now() - started_;
    return played < std::chrono::milliseconds(clip->Image().durationMilliseconds);
  }

  void Shutdown() {
    std::lock_guard<std::mutex> lock(mutex_);
    SilenceLocked();
    shutDown_ = true;
  }

private:
  void SilenceLocked() {
    ::PlaySoundW(nullptr, nullptr, SND_MEMORY);
    current_.reset();
  }

  std::mutex mutex_;
  std::shared_ptr<const TWaveClip> current_;
  std::chrono::steady_clock::time_point started_{};
  bool shutDown_ = false;
};

}  // namespace

std::string SoundResultText(uint32_t code) { return MciErrorText(code); }

uint32_t NotOpenResult() { return MciNotOpenCode(); }

SoundError::SoundError(uint32_t code) : Exception(SoundResultText(code)), code_(code) {}

std::unique_ptr<TFileSound> OpenMidiFile(const std::string& path) { return std::make_unique<TMciFileSound>(path); }

std::unique_ptr<TFileSound> OpenMp3File(const std::string& path) { return std::make_unique<TMciFileSound>(path); }

std::shared_ptr<const TWaveClip> DecodeWave(const uint8_t* data, size_t size) {
  std::optional<WaveImage> image = RebuildWave(data, size);
  if (!image) throw SoundError(MCIERR_INVALID_FILE);
  return std::make_shared<const TWaveClip>(std::move(*image));
}

void PlayWave(std::shared_ptr<const TWaveClip> clip) { TWaveChannel::Instance().Play(std::move(clip)); }

void StopWave() { TWaveChannel::Instance().Stop(); }

bool WaveSounding(const TWaveClip* clip) { return TWaveChannel::Instance().Sounding(clip); }

// The system's WAV player needs nothing loaded by us.
uint32_t ClipCondition(const TWaveClip&) { return srOk; }

// The system's MIDI device plays with its own instruments: a sound font the
// presentation carries has no use here.
void PreferSoundFont(const std::string&) {}

// The system's devices play in real time: there is nothing to render from.
bool RenderInsteadOfPlaying() { return false; }
void RenderSoundUntil(int64_t, std::vector<float>&) {}
void FinishRenderedSound(std::vector<float>&) {}

void ShutdownSound() { TWaveChannel::Instance().Shutdown(); }
void SilenceSoundForExit() { ShutdownSound(); }

std::string OpenAudioOutput() { return waveOutGetNumDevs() > 0 ? "waveOut" : ""; }

// The media control interface tells a MIDI or MP3 file's length only once it
// is open; a WAV image's length is in its headers.
double SoundSeconds(uint8_t kind, const uint8_t* data, size_t size) {
  if (kind != 101) return -1;
  const std::optional<WaveImage> image = RebuildWave(data, size);
  return image ? double(image->durationMilliseconds) / 1000.0 : -1;
}

}  // namespace pellux::platform_sound

#include "platform/sound/sdl/sdl_sound.h"

#include <dirent.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <mutex>

#include "platform/sound/sdl/audio_output.h"
#include "platform/sound/sdl/midi_voice.h"
#include "platform/sound/sdl/mixer.h"
#include "platform/sound/sdl/sampled_voice.h"
#include "platform/sound/sdl/sdl_library.h"
#include "platform/sound/sdl/sndfile_library.h"

namespace pellux {

namespace platform_sound {

namespace {

// The one mixer, the one output and the one sound font of the process. The
// output is opened when the first sound plays and closed before anything it
// reads goes away.
class TSoundSystem {
public:
  static TSoundSystem& Instance() {
    static TSoundSystem system;
    return system;
  }
  ~TSoundSystem() { Shutdown(); }

  const std::shared_ptr<TMixer>& mixer() const { return mixer_; }

  void EnsureOutput() {
    std::lock_guard<std::mutex> hold(lock_);
    if (output_ || offline_ || shutDown_) return;
    output_ = std::make_unique<TAudioOutput>(mixer_);
  }

  // EnsureOutput takes the same non-recursive mutex, so it must return before the lock is taken
  // here. Offline mode, shutdown, a stopped output and a fallback output give an empty name.
  std::string OutputDriver() {
    EnsureOutput();
    std::lock_guard<std::mutex> hold(lock_);
    if (!output_ || !output_->running() || output_->fallback()) return "";
    return output_->driver();
  }

  void UseOffline() {
    std::lock_guard<std::mutex> hold(lock_);
    offline_ = true;
    output_.reset();
  }

  void Shutdown() {
    std::unique_ptr<TAudioOutput> output;
    {
      std::lock_guard<std::mutex> hold(lock_);
      shutDown_ = true;
      output = std::move(output_);
    }
    output.reset();  // the callback thread has ended past this line
    mixer_->Clear();
  }

  void SilenceForExit() {
    std::unique_ptr<TAudioOutput> output;
    {
      std::lock_guard<std::mutex> hold(lock_);
      shutDown_ = true;
      output = std::move(output_);
    }
    if (!output) return mixer_->Clear();
    output->silenceForever();
    // Never destroyed, not even by the static destructors: the device
    // closes with the process. A global keeps it reachable.
    static TAudioOutput* leftOpen = nullptr;
    leftOpen = output.release();
    (void)leftOpen;
    mixer_->Clear();
  }

  // Sounds are heard only through a device, or rendered offline.
  bool CanBeHeard() {
    std::lock_guard<std::mutex> hold(lock_);
    return offline_ || SdlLibrary();
  }

  // Goes ahead of the existing candidates; forgetting the earlier attempt makes the next Font()
  // call search again.
  void Prefer(const std::string& path) {
    std::lock_guard<std::mutex> hold(lock_);
    candidates_.insert(candidates_.begin(), path);
    fontTried_ = false;
    font_.reset();
  }

  void SetCandidates(std::vector<std::string> paths) {
    std::lock_guard<std::mutex> hold(lock_);
    candidates_ = std::move(paths);
    fontTried_ = false;
    font_.reset();
  }

  std::shared_ptr<TSoundFontBank> Font() {
    std::lock_guard<std::mutex> hold(lock_);
    if (!fontTried_) {
      fontTried_ = true;
      font_ = TSoundFontBank::Load(candidates_, kOutputRate);
    }
    return font_;
  }

private:
  TSoundSystem() : candidates_(DefaultSoundFontCandidates()) {}

  std::mutex lock_;
  std::shared_ptr<TMixer> mixer_ = std::make_shared<TMixer>();
  std::unique_ptr<TAudioOutput> output_;
  bool offline_ = false;
  bool shutDown_ = false;
  std::vector<std::string> candidates_;
  bool fontTried_ = false;
  std::shared_ptr<TSoundFontBank> font_;
};

// A folder that cannot be opened yields an empty list. Names need five characters, one before the
// extension, as in "a.sf2"; the extension matches in either case. Sorting makes the result
// independent of the order readdir gives.
std::vector<std::string> SoundFontsIn(const std::string& folder) {
  std::vector<std::string> found;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* entry = readdir(dir)) {
      std::string name = entry->d_name;
      if (name.size() < 5) continue;
      std::string ext = name.substr(name.size() - 4);
      std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
      if (ext == ".sf2" || ext == ".sf3") found.push_back(folder + "/" + name);
    }
    closedir(dir);
  }
  std::sort(found.begin(), found.end());
  return found;
}

// A MIDI or MP3 sound: one voice of the mixer.
class TMixerSound final : public TFileSound {
public:
  explicit TMixerSound(std::shared_ptr<TVoice> voice);
  ~TMixerSound() override;

  uint32_t Play() override;
  uint32_t Stop() override;
  uint32_t Close() override;
  bool Sounding() const override;
  uint32_t Condition() const override { return condition_; }

private:
  std::shared_ptr<TVoice> voice_;
  std::shared_ptr<TMixer> mixer_;  // held so that destruction is safe at any time
  uint32_t condition_ = srOk;
  // Set by Close and not cleared; voice_ is kept, so Sounding() can still pass its pointer to the
  // mixer.
  bool closed_ = false;
};

}  // namespace

uint32_t NotOpenResult() { return srNotOpen; }

std::string SoundResultText(uint32_t code) {
  switch (code) {
    case srOk: return "The sound command succeeded";
    case srFileNotFound: return "Sound file not found";
    case srFileUnreadable: return "Sound file cannot be read";
    case srEmptyFile: return "Sound file is empty";
    case srNotMidi: return "Not a MIDI file";
    case srDamagedMidi: return "MIDI file is damaged";
    case srNotMp3: return "Not an MP3 file";
    case srNoSoundFont: return "No General MIDI sound font found: MIDI sounds are silent";
    case srNotOpen: return "Sound is not open";
    case srBadWave: return "Not a playable WAV sound";
    case srNoAudioOutput: return "audio output not available";
    case srNoSynthesizer: return "MIDI synthesizer not available";
    case srNoMp3Decoder: return "MP3 decoder not available";
    case srNoWaveDecoder: return "WAV decoder not available";
    default: return "";
  }
}

SoundError::SoundError(uint32_t code) : Exception(SoundResultText(code)), code_(code) {}

TMixerSound::TMixerSound(std::shared_ptr<TVoice> voice)
    : voice_(std::move(voice)), mixer_(TSoundSystem::Instance().mixer()) {
  condition_ = TSoundSystem::Instance().CanBeHeard() ? voice_->Condition() : srNoAudioOutput;
}

TMixerSound::~TMixerSound() {
  // Off the mixer first: the audio thread must not touch a voice being freed.
  mixer_->Release(voice_.get());
}

uint32_t TMixerSound::Play() {
  if (closed_) return srNotOpen;
  TSoundSystem::Instance().EnsureOutput();
  mixer_->Start(voice_);
  return condition_;
}

uint32_t TMixerSound::Stop() {
  if (closed_) return srNotOpen;
  mixer_->Halt(voice_.get());
  return srOk;
}

uint32_t TMixerSound::Close() {
  if (closed_) return srNotOpen;
  closed_ = true;
  mixer_->Release(voice_.get());
  return srOk;
}

bool TMixerSound::Sounding() const { return mixer_->Sounding(voice_.get()); }

std::unique_ptr<TFileSound> OpenMidiFile(const std::string& path) {
  if (uint32_t check = CheckSoundFile(path); check != srOk) throw SoundError(check);
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw SoundError(srFileUnreadable);
  MidiSequence sequence;
  if (uint32_t read = ReadMidiSequence(bytes.data(), bytes.size(), kOutputRate, sequence); read != srOk)
    throw SoundError(read);
  auto voice = std::make_shared<TMidiVoice>(std::move(sequence), TSoundSystem::Instance().Font());
  return std::make_unique<TMixerSound>(std::move(voice));
}

std::unique_ptr<TFileSound> OpenMp3File(const std::string& path) {
  if (!SndfileLibrary()) return std::make_unique<TMixerSound>(SilentMp3Voice(path));
  return std::make_unique<TMixerSound>(std::make_shared<TMp3Voice>(path));
}

std::string OpenAudioOutput() { return TSoundSystem::Instance().OutputDriver(); }

namespace {
// MPEG audio layer III at a constant bit rate: the first frame's rate over
// the whole file (after an ID3v2 tag).
double Mp3Seconds(const uint8_t* data, size_t size) {
  // The tag size holds 7 bits per byte: size bytes 0, 0, 2, 1 give 2 * 128 + 1 = 257, so the
  // search starts at 267 with the 10-byte tag header. A start beyond the data skips the loop and
  // gives -1.
  size_t at = 0;
  if (size >= 10 && data[0] == 'I' && data[1] == 'D' && data[2] == '3')
    at = 10 + ((size_t(data[6] & 0x7F) << 21) | (size_t(data[7] & 0x7F) << 14) | (size_t(data[8] & 0x7F) << 7) |
               size_t(data[9] & 0x7F));
  for (; at + 4 <= size; ++at) {
    if (data[at] != 0xFF || (data[at + 1] & 0xE0) != 0xE0) continue;
    const int version = (data[at + 1] >> 3) & 3;  // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
    const int layer = (data[at + 1] >> 1) & 3;    // 1 layer III
    const int rateIndex = data[at + 2] >> 4;
    if (version == 1 || layer != 1 || rateIndex == 0 || rateIndex == 15) continue;
    static const int kMpeg1[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    static const int kMpeg2[] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
    // Entry 0 only fills the place of the index rejected above. Index 9 means 128 kbit/s for
    // MPEG-1 and 80 for the others; 1,600,000 bytes at 128 last 100 seconds.
    const int kbps = version == 3 ? kMpeg1[rateIndex] : kMpeg2[rateIndex];
    return double(size - at) * 8.0 / (kbps * 1000.0);
  }
  return -1;
}
}  // namespace

// MIDI length is counted in output frames, WAV length in frames at the clip's own rate, so each is
// divided by a different rate. Unknown kinds give -1.
double SoundSeconds(uint8_t kind, const uint8_t* data, size_t size) {
  if (kind == 100) {
    MidiSequence sequence;
    if (ReadMidiSequence(data, size, kOutputRate, sequence) != srOk) return -1;
    return double(sequence.endFrame) / kOutputRate;
  }
  if (kind == 101) {
    try {
      auto clip = DecodeWave(data, size);
      return double(clip->FrameCount()) / clip->rate();
    } catch (const SoundError&) {
      return -1;
    }
  }
  if (kind == 102) return Mp3Seconds(data, size);
  return -1;
}

void PlayWave(std::shared_ptr<const TWaveClip> clip) {
  if (!clip) {
    StopWave();
    return;
  }
  TSoundSystem::Instance().EnsureOutput();
  TSoundSystem::Instance().mixer()->StartWave(std::make_shared<TWaveVoice>(std::move(clip)));
}

uint32_t ClipCondition(const TWaveClip& clip) {
  return TSoundSystem::Instance().CanBeHeard() ? clip.condition() : srNoAudioOutput;
}

void StopWave() { TSoundSystem::Instance().mixer()->StopWave(); }

bool WaveSounding(const TWaveClip* clip) { return clip && TSoundSystem::Instance().mixer()->WaveSounding(clip); }

void SetSoundFontCandidates(std::vector<std::string> paths) { TSoundSystem::Instance().SetCandidates(std::move(paths)); }

void PreferSoundFont(const std::string& path) { TSoundSystem::Instance().Prefer(path); }

// The fixed paths come first, in order of preference, then whatever the folders hold. A font may
// be listed twice; the second entry matters only if the first did not load.
std::vector<std::string> DefaultSoundFontCandidates() {
  std::vector<std::string> paths = {
      "/usr/share/sounds/sf2/default-GM.sf2",
      "/usr/share/sounds/sf3/default-GM.sf3",
      "/usr/share/sounds/sf2/TimGM6mb.sf2",
      "/usr/share/sounds/sf2/FluidR3_GM.sf2",
      "/usr/share/soundfonts/default.sf2",
  };
  for (const char* folder : {"/usr/share/sounds/sf2", "/usr/share/sounds/sf3", "/usr/share/soundfonts"})
    for (std::string& path : SoundFontsIn(folder)) paths.push_back(std::move(path));
  return paths;
}

void UseOfflineOutput() { TSoundSystem::Instance().UseOffline(); }

void RenderOffline(float* out, size_t frames) { TSoundSystem::Instance().mixer()->Render(out, frames); }

void ShutdownSound() { TSoundSystem::Instance().Shutdown(); }

void SilenceSoundForExit() { TSoundSystem::Instance().SilenceForExit(); }

}  // namespace platform_sound

}  // namespace pellux

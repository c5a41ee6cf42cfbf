#include "sound/multimm.h"

#include <algorithm>
#include <cctype>

#include "platform/core/streams.h"
#include "platform/sound/sound_service.h"

namespace pellux {

namespace ps = platform_sound;

namespace {

std::string UpperExtension(const std::string& name) {
  size_t dot = name.rfind('.');
  if (dot == std::string::npos) return "";
  std::string ext = name.substr(dot);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) {
    // Bytes from 0x80 up pass unchanged; ".mid" becomes ".MID".
    return c < 0x80 ? static_cast<char>(std::toupper(c)) : static_cast<char>(c);
  });
  return ext;
}

uint16_t NextDeviceID() {
  static uint16_t last = 0;
  // After 65535 the counter wraps to 0, which means not opened, so it moves on to 1.
  if (++last == 0) ++last;
  return last;
}

}  // namespace

TMyMediaPlayer::TMyMediaPlayer() = default;
TMyMediaPlayer::~TMyMediaPlayer() = default;

void TMyMediaPlayer::Open() {
  Kind = 0;
  std::string ext = UpperExtension(FileName);
  if (ext == ".MID") Kind = mkMidi;
  else if (ext == ".WAV") Kind = mkWave;
  else if (ext == ".MP3") Kind = mkMp3;

  if (Kind == mkMidi || Kind == mkMp3) {
    // The old device goes first: if opening fails, device_ stays null and later commands report
    // the not-open result.
    device_.reset();
    try {
      device_ = Kind == mkMidi ? ps::OpenMidiFile(FileName) : ps::OpenMp3File(FileName);
    } catch (const ps::SoundError& e) {
      LastError = e.Code();
      throw MyMediaException(ErrorText());
    }
    // Open but silent without a sound font: say why, the player still works.
    LastError = device_->Condition();
    DeviceID = NextDeviceID();
  } else if (Kind == mkWave) {
    TMemoryStream data;
    data.LoadFromFile(FileName);
    WaveData = data.Bytes();
  }
}

const ps::TWaveClip* TMyMediaPlayer::Clip() {
  if (clipData_ != WaveData.data() || clipSize_ != WaveData.size()) {
    clipData_ = WaveData.data();
    clipSize_ = WaveData.size();
    clip_.reset();
    clipFailed_ = false;
  }
  if (!clip_ && !clipFailed_) {
    try {
      clip_ = ps::DecodeWave(WaveData.data(), WaveData.size());
    } catch (const ps::SoundError&) {
      clipFailed_ = true;  // the WAV simply does not sound
    }
  }
  return clip_.get();
}

void TMyMediaPlayer::Play() {
  switch (Kind) {
    case mkMidi:
    case mkMp3:
      LastError = device_ ? device_->Play() : ps::NotOpenResult();
      break;
    case mkWave:
      // The WAV sounding stops either way, as when the new one fails to start.
      if (Clip()) ps::PlayWave(clip_);
      else ps::StopWave();
      break;
    default:
      throw MyMediaException(SDeviceNotAssigned);
  }
}

void TMyMediaPlayer::Stop() {
  switch (Kind) {
    case mkMidi:
    case mkMp3:
      LastError = device_ ? device_->Stop() : ps::NotOpenResult();
      break;
    case mkWave:
      ps::StopWave();
      break;
    default:
      break;
  }
}

void TMyMediaPlayer::Close() {
  // A player that has only held a WAV has no DeviceID and leaves LastError untouched.
  if (DeviceID == 0) return;
  LastError = device_ ? device_->Close() : ps::NotOpenResult();
}

std::string TMyMediaPlayer::ErrorText() const {
  std::string text = ps::SoundResultText(LastError);
  return text.empty() ? SOpenMediaFailed : text;
}

uint32_t TMyMediaPlayer::Condition() {
  if (Kind == mkWave) return Clip() ? ps::ClipCondition(*clip_) : ps::srOk;
  return device_ ? device_->Condition() : ps::srOk;
}

bool TMyMediaPlayer::Sounding() const {
  // Does not decode: a WAV never played or queried counts as silent.
  if (Kind == mkWave) return clip_ && ps::WaveSounding(clip_.get());
  return device_ && device_->Sounding();
}

int64_t TMyMediaPlayer::LengthMilliseconds() const { return device_ ? device_->LengthMilliseconds() : -1; }

}  // namespace pellux

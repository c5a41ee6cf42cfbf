#pragma once
// The player of one sound item: MIDI and MP3 sounds play from their files,
// WAV sounds from memory on the one WAV channel.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/errors.h"

namespace pellux {

namespace platform_sound {
class TFileSound;
class TWaveClip;
}  // namespace platform_sound

inline constexpr uint8_t mkMidi = 100;
inline constexpr uint8_t mkWave = 101;
inline constexpr uint8_t mkMp3 = 102;

class MyMediaException : public EInvalidGraphic {
public:
  using EInvalidGraphic::EInvalidGraphic;
};

inline constexpr const char* SDeviceNotAssigned = "Device not assigned";
inline constexpr const char* SOpenMediaFailed = "Open media failed";

class TMyMediaPlayer {
public:
  TMyMediaPlayer();  // Kind 0, every other field zero or empty
  ~TMyMediaPlayer();
  TMyMediaPlayer(const TMyMediaPlayer&) = delete;
  TMyMediaPlayer& operator=(const TMyMediaPlayer&) = delete;

  std::string FileName;
  uint32_t LastError = 0;  // result of the last device command, 0 for success
  uint16_t DeviceID = 0;   // 0 until a MIDI or MP3 file has been opened
  // A complete RIFF WAVE image; its size is the byte count, and decoding never
  // goes past it whatever the RIFF sizes say. Empty: no WAV data.
  std::vector<uint8_t> WaveData;
  uint8_t Kind = 0;        // 0, mkMidi, mkWave or mkMp3

  // Takes the kind from FileName's extension and prepares the sound: MIDI and
  // MP3 files are checked and opened (MyMediaException when that fails), a WAV
  // file is loaded into WaveData. Any other extension leaves Kind 0.
  void Open();
  // Starts the sound and returns at once. MIDI and MP3 continue where they
  // stopped; a WAV starts from its beginning, replacing any WAV sounding.
  // MyMediaException "Device not assigned" when Kind is 0.
  void Play();
  // MIDI and MP3: stops, keeping the position. WAV: silences any WAV sound.
  void Stop();
  // Releases a MIDI or MP3 sound; later Play and Stop have no effect.
  void Close();
  // The text for LastError, or "Open media failed" when there is none.
  std::string ErrorText() const;

  // srOk, or the sound layer's reason why this opened sound plays silently
  // (a missing library or sound font); SoundResultText gives the text.
  uint32_t Condition();

  // Whether this player's sound is audible now (for tools that wait for it).
  bool Sounding() const;
  // A MIDI or MP3 sound's length as its device reports it; -1 when it does not.
  int64_t LengthMilliseconds() const;

private:
  const platform_sound::TWaveClip* Clip();

  std::unique_ptr<platform_sound::TFileSound> device_;
  std::shared_ptr<const platform_sound::TWaveClip> clip_;
  const uint8_t* clipData_ = nullptr;  // what clip_ was decoded from
  size_t clipSize_ = 0;
  bool clipFailed_ = false;
};

}  // namespace pellux

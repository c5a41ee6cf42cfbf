#pragma once
// The process-wide sound services: MIDI and MP3 sounds played from files,
// WAV sounds played from memory on one shared WAV channel, all mixed into one
// audio output. No audio library type appears here, so another backend can
// implement the same calls.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/errors.h"

namespace platform_sound {

// Every sound is rendered at this rate, interleaved stereo float.
inline constexpr int kOutputRate = 44100;

// Result codes of the sound calls; 0 is success. SoundResultText gives the text.
enum SoundResult : uint32_t {
  srOk = 0,
  srFileNotFound = 1,
  srFileUnreadable,
  srEmptyFile,
  srNotMidi,
  srDamagedMidi,
  srNotMp3,
  srNoSoundFont,
  srNotOpen,
  srBadWave,
};

// The text of a result code; empty for a code this layer does not know.
std::string SoundResultText(uint32_t code);

// Raised when a sound file cannot be opened; Code() is a SoundResult.
class SoundError : public Exception {
public:
  explicit SoundError(uint32_t code);
  uint32_t Code() const { return code_; }

private:
  uint32_t code_;
};

class Voice;
class Mixer;

// A MIDI or MP3 sound read from a file. Stopping keeps its position; playing
// continues from there; once played to its end it stays silent.
class FileSound {
public:
  explicit FileSound(std::shared_ptr<Voice> voice);
  ~FileSound();
  FileSound(const FileSound&) = delete;
  FileSound& operator=(const FileSound&) = delete;

  // Each returns a SoundResult. Play does not wait for the sound.
  uint32_t Play();
  uint32_t Stop();
  // Releases the decoder; afterwards Play and Stop return srNotOpen.
  uint32_t Close();

  // Playing and not yet at its end.
  bool Sounding() const;
  // srOk, or why the sound is silent although open (srNoSoundFont).
  uint32_t Condition() const { return condition_; }

private:
  std::shared_ptr<Voice> voice_;
  std::shared_ptr<Mixer> mixer_;  // held so that destruction is safe at any time
  uint32_t condition_ = srOk;
  bool closed_ = false;
};

// Open a sound file; SoundError when the file is missing, empty or malformed.
// A MIDI file opens without a sound font too: it then plays silently, its
// time advancing, and Condition() says srNoSoundFont.
std::unique_ptr<FileSound> OpenMidiFile(const std::string& path);
std::unique_ptr<FileSound> OpenMp3File(const std::string& path);

// How long a sound plays, in seconds; -1 when it cannot be told before
// playing (an MP3 file of variable bit rate).
double SoundSeconds(uint8_t kind, const uint8_t* data, size_t size);

// A WAV image decoded, ready for the WAV channel. It copies what it needs:
// the bytes handed in may be released afterwards.
class WaveClip;
// Decodes only within [data, data + size), whatever the RIFF sizes claim.
// SoundError srBadWave when nothing playable is found.
std::shared_ptr<const WaveClip> DecodeWave(const uint8_t* data, size_t size);

// Starts a clip from its beginning on the WAV channel, replacing whatever WAV
// sound is playing. StopWave silences the channel.
void PlayWave(std::shared_ptr<const WaveClip> clip);
void StopWave();
// True while this clip is the one sounding on the WAV channel.
bool WaveSounding(const WaveClip* clip);

// Where a General MIDI sound font is looked for, in order; the first that
// loads is used, once per process. Call before the first MIDI file opens.
void SetSoundFontCandidates(std::vector<std::string> paths);
// The default candidates: the usual system places.
std::vector<std::string> DefaultSoundFontCandidates();

// Opens the audio output now, when it is not open yet, and names the driver
// that took it; "" when no audio device opened and sounds play silently.
std::string OpenAudioOutput();

// Use no device: the mixer advances only through RenderOffline. Call before
// the first sound plays (tests and offline rendering).
void UseOfflineOutput();
// Mixes the next `frames` frames of interleaved stereo into `out`.
void RenderOffline(float* out, size_t frames);

// Closes the audio output (its thread has stopped when this returns) and
// drops every sound from the mixer. Call at exit before players go away; the
// output is not opened again afterwards. Safe to call more than once.
void ShutdownSound();

}  // namespace platform_sound

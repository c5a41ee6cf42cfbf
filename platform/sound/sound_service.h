#pragma once
// The process-wide sound service the players use: MIDI and MP3 sounds played
// from files, WAV sounds played from memory on one shared WAV channel. Each
// platform links one implementation (sdl/: our mixer on one audio output;
// mci/: the system's media control interface and WAV player). No type of an
// audio library appears here.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/errors.h"

namespace pellux {

namespace platform_sound {

// Result codes of the sound calls: 0 is success, every other value is the
// implementation's own; SoundResultText gives its text.
inline constexpr uint32_t srOk = 0;
// The text of a result code; empty for a code the implementation does not know.
std::string SoundResultText(uint32_t code);
// The code a command on a sound that is not open (or no longer) gives.
uint32_t NotOpenResult();

// Raised when a sound cannot be opened; Code() is a result code.
class SoundError : public Exception {
public:
  explicit SoundError(uint32_t code);
  uint32_t Code() const { return code_; }

private:
  uint32_t code_;
};

// A MIDI or MP3 sound read from a file. Stopping keeps its position; playing
// continues from there; once played to its end it stays silent.
class TFileSound {
public:
  TFileSound() = default;
  virtual ~TFileSound() = default;
  TFileSound(const TFileSound&) = delete;
  TFileSound& operator=(const TFileSound&) = delete;

  // Each returns a result code. Play does not wait for the sound.
  virtual uint32_t Play() = 0;
  virtual uint32_t Stop() = 0;
  // Releases the device; afterwards Play and Stop return NotOpenResult().
  virtual uint32_t Close() = 0;

  // Playing and not yet at its end.
  virtual bool Sounding() const = 0;
  // srOk, or why the sound is silent although open.
  virtual uint32_t Condition() const = 0;
  // The sound's length as its player reports it; -1 when it does not.
  virtual int64_t LengthMilliseconds() const { return -1; }
};

// Opens a sound file; SoundError when the file is missing, empty or cannot be
// played. The file must stay until the sound is closed.
std::unique_ptr<TFileSound> OpenMidiFile(const std::string& path);
std::unique_ptr<TFileSound> OpenMp3File(const std::string& path);

// A WAV image made ready for the WAV channel; each implementation defines it.
// It copies what it needs: the bytes handed in may be released afterwards.
class TWaveClip;
// Looks only within [data, data + size), whatever the RIFF sizes claim.
// SoundError when nothing playable is found.
std::shared_ptr<const TWaveClip> DecodeWave(const uint8_t* data, size_t size);

// Starts a clip from its beginning on the WAV channel, replacing whatever WAV
// sound is playing (null stops it). StopWave silences the channel. A clip
// stays alive while it sounds.
void PlayWave(std::shared_ptr<const TWaveClip> clip);
void StopWave();
// True while this clip is the one sounding on the WAV channel.
bool WaveSounding(const TWaveClip* clip);
// srOk, or why this clip plays silently although it opened (a library the
// implementation loads is missing).
uint32_t ClipCondition(const TWaveClip& clip);

// A sound font the presentation carries. An implementation that synthesises
// MIDI itself uses it before any installed one; one whose system plays MIDI
// may pass over it. Call before the first MIDI file opens.
void PreferSoundFont(const std::string& path);

// Opens the audio output now, when it is not open yet, and names it; "" when
// no audio device opened and sounds would play silently.
std::string OpenAudioOutput();

// How long a sound of a media kind (100 MIDI, 101 WAV, 102 MP3) plays, in
// seconds; -1 when that cannot be told before playing (an MP3 file of
// variable bit rate, a sound that does not decode).
double SoundSeconds(uint8_t kind, const uint8_t* data, size_t size);

// Rendering instead of playing, for tools that write a presentation's sound
// track: no device opens from now on, and the sounds' time advances only as
// RenderSoundUntil asks. Call before the first sound plays. False where the
// implementation cannot render (its system plays the sounds itself).
bool RenderInsteadOfPlaying();
// The rate of the rendered track: interleaved stereo float frames.
inline constexpr int kRenderedRate = 48000;
// Mixes every sound up to `ms` milliseconds after rendering began (a time
// before one already reached changes nothing) and appends the track's frames
// that are complete to `out`; a few frames may follow with the next call.
// Starts and stops issued between two calls take effect at the first one's
// time.
void RenderSoundUntil(int64_t ms, std::vector<float>& out);
// Appends the frames still held back, up to the last time rendered.
void FinishRenderedSound(std::vector<float>& out);

// Ends all sound output (nothing plays and no thread of the service runs when
// this returns). Call at exit before players go away; sound does not start
// again afterwards. Safe to call more than once.
void ShutdownSound();
// For a process about to end: silences all sound output at once, so that no
// thread of the service touches a player or sound afterwards and they may
// go; sound does not start again. Unlike ShutdownSound it may leave the
// audio device to close with the process: closing a device waits for its
// buffers to drain (two of them), which nobody would hear any more.
void SilenceSoundForExit();

}  // namespace platform_sound

}  // namespace pellux

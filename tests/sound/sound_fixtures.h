#pragma once
// Test sounds made by code: WAV images, MIDI files, MP3 files encoded from a
// generated WAV with a system encoder, and a private scratch folder.
#include <cstdint>
#include <string>
#include <vector>

namespace pellux {

namespace sound_test {

// A 16-bit PCM RIFF WAVE image; `samples` interleaved, in [-1, 1].
std::vector<uint8_t> MakeWav(int rate, int channels, const std::vector<float>& samples);
// Interleaved samples of a sine tone.
std::vector<float> Tone(int rate, int channels, double hertz, double seconds, double amplitude);

// A format-0 MIDI file, 480 ticks per quarter note at the default tempo (so
// one tick is 1/960 s). Each event is a delta time and its bytes.
struct MidiEvent {
  uint32_t delta;
  std::vector<uint8_t> bytes;
};
std::vector<uint8_t> MakeMidi(const std::vector<MidiEvent>& events, uint16_t division = 480);
// One note of `ticks` length on channel 0, program `program`, ending the track.
std::vector<uint8_t> OneNoteMidi(uint8_t note, uint32_t ticks, uint8_t program = 0, uint32_t leadTicks = 0);

class TScratchDir {
public:
  TScratchDir();
  ~TScratchDir();
  const std::string& path() const { return path_; }
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) const;

private:
  std::string path_;
};

// Encodes a WAV file to MP3 with lame, or sox when lame is missing. Returns
// the MP3 path, or empty when no encoder is installed.
std::string EncodeMp3(const TScratchDir& dir, const std::string& wavPath, const std::string& name);

}  // namespace sound_test

}  // namespace pellux

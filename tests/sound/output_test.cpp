// The real output path through SDL's disk driver: what is written is what a
// listener would hear, on the wall clock.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include "platform/sound/sdl/sdl_sound.h"
#include "sound/multimm.h"
#include "tests/sound/sound_fixtures.h"
#include "tests/support/tool_rules.h"

using namespace pellux;

namespace ps = platform_sound;

namespace {

// Copies the bytes into floats instead of casting the pointer, which keeps alignment right, and
// drops an incomplete last float. A missing file gives an empty vector, which the size check in
// the test catches.
std::vector<float> ReadFloats(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<float> out(bytes.size() / sizeof(float));
  std::memcpy(out.data(), bytes.data(), out.size() * sizeof(float));
  return out;
}

// Power of one frequency in a window of the left channel (Goertzel).
double PowerAt(const std::vector<float>& stereo, size_t start, size_t length, double hertz) {
  double k = 2 * std::cos(2 * M_PI * hertz / ps::kOutputRate), s1 = 0, s2 = 0;
  for (size_t i = 0; i < length && (start + i) * 2 < stereo.size(); ++i) {
    double s = stereo[(start + i) * 2] + k * s1 - s2;
    s2 = s1;
    s1 = s;
  }
  // Dividing by the squared length makes the result independent of the window size: a steady sine
  // of amplitude A gives about A * A / 4. The 0.5 tone of the test gives about 0.06, well above
  // its threshold of 0.01.
  return (s1 * s1 + s2 * s2 - k * s1 * s2) / (static_cast<double>(length) * length);
}

}  // namespace

TEST(TAudioOutput, MidiThenWavOneSecondLaterOnTheDiskDriver) {
  sound_test::TScratchDir dir;
  std::string raw = dir.path() + "/out.raw";
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);

  // A long low organ chord for the MIDI, a pure 6 kHz tone for the WAV.
  TMyMediaPlayer midi;
  midi.FileName = dir.Write("bg1.mid", sound_test::MakeMidi({{0, {0xC0, 19}},
                                                              {0, {0x90, 48, 110}},
                                                              {2400, {0x80, 48, 0}},
                                                              {0, {0xFF, 0x2F, 0x00}}}));
  midi.Open();
  if (midi.LastError == ps::srNoSoundFont) SKIP_WITHOUT_TOOL("no General MIDI sound font installed");
  TMyMediaPlayer wav;
  wav.WaveData = sound_test::MakeWav(44100, 1, sound_test::Tone(44100, 1, 6000, 0.5, 0.5));
  wav.Kind = mkWave;

  midi.Play();
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  wav.Play();
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  ps::ShutdownSound();

  auto out = ReadFloats(raw);
  ASSERT_GT(out.size(), 2u * 44100);
  size_t midiOnset = 0;
  while (midiOnset * 2 < out.size() && std::fabs(out[midiOnset * 2]) < 1e-3f) ++midiOnset;
  ASSERT_LT(midiOnset * 2, out.size()) << "no MIDI sound written";
  for (size_t i = 0; i < midiOnset * 2; ++i) ASSERT_LT(std::fabs(out[i]), 1e-3f) << "noise before the MIDI at " << i;

  // The WAV's onset: the first 10 ms window where 6 kHz dominates.
  const size_t window = 441;
  double before = PowerAt(out, midiOnset, 44100 / 2, 6000);
  size_t wavOnset = 0;
  for (size_t at = midiOnset; (at + window) * 2 <= out.size(); at += window / 4) {
    if (PowerAt(out, at, window, 6000) > 0.01) {
      wavOnset = at;
      break;
    }
  }
  ASSERT_NE(wavOnset, 0u) << "no WAV tone written";
  EXPECT_LT(before, 1e-4) << "the MIDI alone already shows the tone";
  double seconds = static_cast<double>(wavOnset - midiOnset) / ps::kOutputRate;
  EXPECT_NEAR(seconds, 1.0, 0.1);
}

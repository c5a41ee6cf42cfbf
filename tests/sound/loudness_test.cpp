// General MIDI material and WAV sounds come out at comparable loudness: the
// demo's melody and chime, each rendered alone through the mixer that feeds
// the audio device, have RMS levels within 6 dB of each other.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "platform/sound/sdl/sdl_sound.h"
#include "sound/multimm.h"
#include "tests/sound/sound_fixtures.h"
#include "tests/support/tool_rules.h"
#include "tools/demo/demo_sounds.h"

using namespace pellux;

namespace ps = platform_sound;

namespace {

// Plays the player alone to its end; the RMS of everything it sounded, in dB
// below full scale.
double RmsDecibels(TMyMediaPlayer& player) {
  player.Play();
  std::vector<float> block(2 * 1024);
  double sum = 0;
  size_t count = 0;
  for (int guard = 0; player.Sounding() && guard < 60 * 44; ++guard) {
    ps::RenderOffline(block.data(), 1024);
    for (float s : block) sum += double{s} * s;
    count += block.size();
  }
  return 10 * std::log10(sum / static_cast<double>(count));
}

}  // namespace

TEST(Loudness, DemoMelodyAndChimeWithinSixDecibels) {
  ps::UseOfflineOutput();
  sound_test::TScratchDir dir;
  TMyMediaPlayer melody;
  melody.FileName = dir.Write("bg1.mid", MakeDemoMelody());
  melody.Open();
  if (melody.LastError == ps::srNoSoundFont) SKIP_WITHOUT_TOOL("no General MIDI sound font installed");
  TMyMediaPlayer chime;
  chime.WaveData = MakeDemoChime();
  chime.Kind = mkWave;

  double midi = RmsDecibels(melody);
  double wave = RmsDecibels(chime);
  std::printf("RMS: MIDI melody %.1f dBFS, WAV chime %.1f dBFS, difference %.1f dB\n", midi, wave, midi - wave);
  EXPECT_NEAR(midi, wave, 6.0);
  ps::ShutdownSound();
}

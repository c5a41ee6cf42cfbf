// Without a sound font MIDI players still open and play, silently, their
// time advancing; the other sounds are unaffected.
#include <gtest/gtest.h>

#include "platform/sound/sdl/sdl_sound.h"
#include "sound/multimm.h"
#include "tests/sound/sound_fixtures.h"

using namespace pellux;

namespace ps = platform_sound;

TEST(NoSoundFont, MidiOpensAndPlaysSilentlyWithItsReasonKept) {
  ps::UseOfflineOutput();
  sound_test::TScratchDir dir;
  std::string notFont = dir.Write("fake.sf2", {'R', 'I', 'F', 'F', 0, 0, 0, 0, 's', 'f', 'b', 'k'});
  ps::SetSoundFontCandidates({dir.path() + "/none.sf2", notFont});

  TMyMediaPlayer midi;
  midi.FileName = dir.Write("bg1.mid", sound_test::OneNoteMidi(60, 960, 0));  // one second
  ASSERT_NO_THROW(midi.Open());
  EXPECT_NE(midi.DeviceID, 0);
  EXPECT_EQ(midi.ErrorText(), "No General MIDI sound font found: MIDI sounds are silent");

  TMyMediaPlayer wav;
  auto tone = sound_test::Tone(44100, 1, 800, 0.5, 0.5);
  wav.WaveData = sound_test::MakeWav(44100, 1, tone);
  wav.Kind = mkWave;

  midi.Play();
  EXPECT_EQ(midi.ErrorText(), "No General MIDI sound font found: MIDI sounds are silent");
  wav.Play();
  std::vector<float> out(2 * 44100);
  ps::RenderOffline(out.data(), 22050);
  EXPECT_NEAR(out[2 * 1000], tone[1000], 1e-4);
  EXPECT_TRUE(midi.Sounding());

  // Time advances while it plays, and stops advancing while it is stopped.
  midi.Stop();
  ps::RenderOffline(out.data(), 44100);
  EXPECT_TRUE(!midi.Sounding());
  midi.Play();
  ps::RenderOffline(out.data(), 22050 - 100);
  EXPECT_TRUE(midi.Sounding());
  ps::RenderOffline(out.data(), 200);
  EXPECT_FALSE(midi.Sounding());  // its second is over
  ps::ShutdownSound();
}

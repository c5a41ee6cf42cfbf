// The sound item player on the offline mixer: every sample is known.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "platform/sound/sdl/sdl_sound.h"
#include "sound/multimm.h"
#include "tests/sound/sound_fixtures.h"
#include "tests/support/tool_rules.h"

using namespace pellux;

namespace ps = platform_sound;
using sound_test::TScratchDir;

namespace {

class TOfflineOutput : public ::testing::Environment {
public:
  void SetUp() override { ps::UseOfflineOutput(); }
  void TearDown() override { ps::ShutdownSound(); }
};
const auto* const kOffline = ::testing::AddGlobalTestEnvironment(new TOfflineOutput);

// Each call moves the mixer on by that many stereo frames, so successive calls give consecutive
// stretches of sound. The result holds two floats per frame, hence the doubled indexes in the
// tests.
std::vector<float> Render(size_t frames) {
  std::vector<float> out(frames * 2);
  ps::RenderOffline(out.data(), frames);
  return out;
}

std::vector<float> Concat(std::initializer_list<std::vector<float>> parts) {
  std::vector<float> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Requires exact zeros, so even a faint remainder of a sound fails.
bool Silent(const std::vector<float>& samples) {
  for (float s : samples)
    if (s != 0.0f) return false;
  return true;
}

double Peak(const std::vector<float>& samples) {
  double peak = 0;
  for (float s : samples) peak = std::max(peak, std::fabs(static_cast<double>(s)));
  return peak;
}

// Reports only the first three differences, to keep the output readable. The size check must come
// first because the loop indexes both vectors with one counter; it leaves this helper only, and
// the calling test goes on.
void ExpectSamples(const std::vector<float>& actual, const std::vector<float>& expected, float tolerance,
                   const char* what) {
  ASSERT_EQ(actual.size(), expected.size()) << what;
  size_t bad = 0;
  for (size_t i = 0; i < actual.size(); ++i)
    if (std::fabs(actual[i] - expected[i]) > tolerance && bad++ < 3)
      ADD_FAILURE() << what << ": sample " << i << " is " << actual[i] << ", expected " << expected[i];
}

std::unique_ptr<TMyMediaPlayer> WavePlayer(std::vector<uint8_t> wav) {
  auto p = std::make_unique<TMyMediaPlayer>();
  p->WaveData = std::move(wav);
  p->Kind = mkWave;
  return p;
}

std::unique_ptr<TMyMediaPlayer> Opened(const std::string& path) {
  auto p = std::make_unique<TMyMediaPlayer>();
  p->FileName = path;
  p->Open();
  return p;
}

// Two distinct tones as 44.1 kHz stereo WAV images, with their samples.
struct Tones {
  std::vector<float> a = sound_test::Tone(44100, 2, 440, 0.1, 0.3);
  std::vector<float> b = sound_test::Tone(44100, 2, 1000, 0.1, 0.2);
  std::vector<uint8_t> wavA = sound_test::MakeWav(44100, 2, a);
  std::vector<uint8_t> wavB = sound_test::MakeWav(44100, 2, b);
};

class PlayerTest : public ::testing::Test {
protected:
  void TearDown() override {
    ps::StopWave();
    Render(64);
  }
  TScratchDir dir;
  Tones tones;
};

}  // namespace

TEST_F(PlayerTest, WavPlaysFromMemoryAndReplacesTheWavSounding) {
  auto a = WavePlayer(tones.wavA);
  auto b = WavePlayer(tones.wavB);
  a->Play();
  auto first = Render(1000);
  // The tolerance covers the rounding to 16 bits, where one step is about 0.00003.
  ExpectSamples(first, std::vector<float>(tones.a.begin(), tones.a.begin() + 2000), 1e-4f, "first WAV");
  b->Play();  // A stops, B starts from its beginning
  auto second = Render(1000);
  ExpectSamples(second, std::vector<float>(tones.b.begin(), tones.b.begin() + 2000), 1e-4f, "second WAV");
  b->Play();  // playing again restarts it
  // The same data played from the same start must give identical samples, so no tolerance is
  // allowed.
  ExpectSamples(Render(1000), second, 0, "restarted WAV");
  a->Stop();  // stopping any WAV player silences the WAV channel
  EXPECT_TRUE(Silent(Render(500)));
  EXPECT_FALSE(b->Sounding());
}

TEST_F(PlayerTest, CloseOnAWavPlayerDoesNotStopIt) {
  auto a = WavePlayer(tones.wavA);
  a->Play();
  Render(100);
  a->Close();
  EXPECT_EQ(a->DeviceID, 0);
  EXPECT_TRUE(a->Sounding());
  // The 100 frames rendered before Close used 200 floats, so the tone must go on at index 200
  // without a gap.
  ExpectSamples(Render(100), std::vector<float>(tones.a.begin() + 200, tones.a.begin() + 400), 1e-4f, "after Close");
}

TEST_F(PlayerTest, WavAtALowerRatePlaysToItsLastSample) {
  // 1000 frames at 11025 Hz become 4000 at 44100 Hz, so frame 3990 must still be loud and all from
  // 4000 on silent.
  auto p = WavePlayer(sound_test::MakeWav(11025, 1, std::vector<float>(1000, 0.5f)));
  p->Play();
  auto out = Render(4100);
  EXPECT_NEAR(out[2 * 3990], 0.5f, 1e-3);  // about 1 ms before its end it is still at full level
  EXPECT_TRUE(Silent(std::vector<float>(out.begin() + 2 * 4000, out.end())));
  EXPECT_FALSE(p->Sounding());
}

TEST_F(PlayerTest, UnplayableWavStaysSilentAndStillSilencesTheOther) {
  auto good = WavePlayer(tones.wavA);
  auto bad = WavePlayer({'R', 'I', 'F', 'F', 1, 2, 3});
  good->Play();
  Render(10);
  // Play stops the sounding WAV even when the new data cannot replace it.
  EXPECT_NO_THROW(bad->Play());
  EXPECT_TRUE(Silent(Render(100)));
}

TEST_F(PlayerTest, Mp3StopsAndResumesToTheSample) {
  std::string wav = dir.Write("tone.wav", sound_test::MakeWav(44100, 2, sound_test::Tone(44100, 2, 523, 1.0, 0.4)));
  std::string mp3 = sound_test::EncodeMp3(dir, wav, "tone.mp3");
  if (mp3.empty()) SKIP_WITHOUT_TOOL("no MP3 encoder (lame or sox) installed");

  auto reference = Opened(mp3);
  EXPECT_EQ(reference->Kind, mkMp3);
  EXPECT_NE(reference->DeviceID, 0);
  reference->Play();
  auto whole = Render(30000);
  // MP3 players are mixed together, so the reference must stop before the next player is compared
  // with it.
  reference->Stop();
  EXPECT_GT(Peak(whole), 0.2);

  auto p = Opened(mp3);
  p->Play();
  auto part1 = Render(10000);
  p->Stop();
  EXPECT_TRUE(Silent(Render(5000)));
  p->Play();
  auto part2 = Render(12345);
  p->Play();  // a second Play does not restart it
  // The parts add up to the reference length: 10000 + 12345 + 7655 = 30000 frames. The 5000 silent
  // frames do not count, because a stopped player keeps its position.
  auto part3 = Render(30000 - 22345);
  ExpectSamples(Concat({part1, part2, part3}), whole, 0, "stopped and resumed");
  p->Stop();

  // Two MP3 sounds together: the mixer adds them.
  auto q = Opened(mp3);
  auto r = Opened(mp3);
  q->Play();
  // This gives q a lead of 1000 frames, so the expected sum pairs its sample 2000 + i with sample
  // i of r. The clamp matches the mixer's output range of -1 to 1.
  Render(1000);
  r->Play();
  auto both = Render(5000);
  std::vector<float> expected(10000);
  for (size_t i = 0; i < expected.size(); ++i)
    expected[i] = std::clamp(whole[2000 + i] + whole[i], -1.0f, 1.0f);
  ExpectSamples(both, expected, 1e-6f, "two MP3 sounds");
}

TEST_F(PlayerTest, MidiResumesWhereItStoppedAndStaysSilentAfterItsEnd) {
  // The mixed-case extension also checks that the kind is found regardless of case.
  std::string mid = dir.Write("Tune.MiD", sound_test::OneNoteMidi(67, 240, 0));  // a quarter second
  auto reference = Opened(mid);
  ASSERT_EQ(reference->Kind, mkMidi);
  if (reference->LastError == ps::srNoSoundFont) SKIP_WITHOUT_TOOL("no General MIDI sound font installed");
  reference->Play();
  auto whole = Render(20000);
  reference->Stop();
  EXPECT_GT(Peak(whole), 0.05);

  auto p = Opened(mid);
  p->Play();
  // The note is held for 240 / 960 s, or 11025 frames, so stopping at 7777 cuts into the middle of
  // it and the resumed part must continue the held note.
  auto part1 = Render(7777);
  p->Stop();
  EXPECT_TRUE(Silent(Render(3000)));
  p->Play();
  auto part2 = Render(20000 - 7777);
  ExpectSamples(Concat({part1, part2}), whole, 0, "MIDI stopped and resumed");

  // Played to its end (note release included), it stays silent.
  Render(44100 * 4);
  EXPECT_FALSE(p->Sounding());
  // Once a MIDI has ended, Play does not go back to the beginning.
  p->Play();
  EXPECT_TRUE(Silent(Render(2000)));
  EXPECT_FALSE(p->Sounding());
}

TEST_F(PlayerTest, MidiAndWavSoundTogether) {
  std::string mid = dir.Write("a.mid", sound_test::OneNoteMidi(48, 480, 0));
  auto solo = Opened(mid);
  if (solo->LastError == ps::srNoSoundFont) SKIP_WITHOUT_TOOL("no General MIDI sound font installed");
  solo->Play();
  auto midiAlone = Render(4000);
  // Closing a MIDI player silences it, so the mix below holds only the new player and the WAV.
  solo->Close();
  auto wav = WavePlayer(tones.wavB);
  auto midi = Opened(mid);
  midi->Play();
  wav->Play();
  auto both = Render(4000);
  // 4000 frames need 8000 floats, which stays within the 8820 of the 0.1 s stereo tone.
  std::vector<float> expected(8000);
  for (size_t i = 0; i < expected.size(); ++i) expected[i] = std::clamp(midiAlone[i] + tones.b[i], -1.0f, 1.0f);
  ExpectSamples(both, expected, 1e-4f, "MIDI and WAV");
  midi->Stop();
}

TEST_F(PlayerTest, PlayAndStopAfterCloseDoNothing) {
  std::string mid = dir.Write("c.mid", sound_test::OneNoteMidi(60, 960, 0));
  auto p = Opened(mid);
  p->Play();
  Render(2000);
  uint16_t id = p->DeviceID;
  p->Close();
  // This differs from a WAV player, whose DeviceID is 0 after Close.
  EXPECT_EQ(p->DeviceID, id);  // keeps its value
  EXPECT_TRUE(Silent(Render(1000)));
  EXPECT_NO_THROW(p->Play());
  EXPECT_NE(p->LastError, 0u);  // the command fails, and nothing else happens
  EXPECT_TRUE(Silent(Render(1000)));
  EXPECT_NO_THROW(p->Stop());
  EXPECT_NO_THROW(p->Close());
  EXPECT_FALSE(p->Sounding());
}

// Only the text after the last dot counts, and it must match in full: "song.midi" and a bare "mid"
// get kind 0. Those files hold real MIDI data, which shows that the contents are not consulted.
// Opening them does not throw, but leaves DeviceID at 0.
TEST_F(PlayerTest, KindComesFromTheExtensionInAnyCase) {
  struct Case {
    std::string name;
    uint8_t kind;
  } cases[] = {{"song.MID", mkMidi}, {"song.Mid", mkMidi}, {"a.b.mid", mkMidi}, {"sound.WaV", mkWave},
               {"notes.txt", 0},     {"noextension", 0},   {"song.midi", 0},   {"mid", 0}};
  for (const Case& c : cases) {
    std::string path = dir.Write(c.name, c.kind == mkWave ? tones.wavA : sound_test::OneNoteMidi(60, 10));
    auto p = Opened(path);
    EXPECT_EQ(p->Kind, c.kind) << c.name;
    if (c.kind == mkWave) {
      // Opening a WAV file loads its whole image into WaveData.
      EXPECT_EQ(p->WaveData, tones.wavA);
    }
    if (c.kind == 0) {
      EXPECT_EQ(p->DeviceID, 0);
      EXPECT_NO_THROW(p->Stop());
      EXPECT_NO_THROW(p->Close());
    }
  }
}

TEST(PlayerErrors, TextsOfEveryFailure) {
  TScratchDir dir;
  auto midi = sound_test::OneNoteMidi(60, 100);
  auto truncated = midi;
  truncated.resize(truncated.size() - 4);
  std::vector<uint8_t> junk(3000);
  for (size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<uint8_t>((i * 7919 + 13) % 251);
  struct Case {
    std::string name;
    std::vector<uint8_t> bytes;
    bool create;
    const char* text;
  } cases[] = {
      {"missing.mid", {}, false, "Sound file not found"},
      {"missing.mp3", {}, false, "Sound file not found"},
      {"empty.mid", {}, true, "Sound file is empty"},
      {"empty.mp3", {}, true, "Sound file is empty"},
      {"text.mid", {'M', 'T', 'h', 'x', 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, true, "Not a MIDI file"},
      {"cut.mid", truncated, true, "MIDI file is damaged"},
      {"junk.mp3", junk, true, "Not an MP3 file"},
      {"midi.mp3", midi, true, "Not an MP3 file"},
  };
  for (const Case& c : cases) {
    TMyMediaPlayer p;
    p.FileName = c.create ? dir.Write(c.name, c.bytes) : dir.path() + "/" + c.name;
    try {
      p.Open();
      ADD_FAILURE() << c.name << " opened";
    } catch (const MyMediaException& e) {
      EXPECT_EQ(e.Message(), c.text) << c.name;
      EXPECT_EQ(p.ErrorText(), c.text) << c.name;
      EXPECT_EQ(p.DeviceID, 0) << c.name;
    }
    EXPECT_NO_THROW(p.Play()) << c.name;  // a failed open leaves a player whose commands fail quietly
  }

  TMyMediaPlayer none;
  try {
    none.Play();
    ADD_FAILURE() << "kind 0 played";
  } catch (const MyMediaException& e) {
    EXPECT_EQ(e.Message(), "Device not assigned");
  }
  EXPECT_NO_THROW(none.Stop());
  EXPECT_NO_THROW(none.Close());
  none.LastError = 0xDEAD;
  EXPECT_EQ(none.ErrorText(), "Open media failed");
  static_assert(std::is_base_of_v<EInvalidGraphic, MyMediaException>);
}

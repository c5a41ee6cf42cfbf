// Where the audio libraries are not installed every sound still opens and
// plays, silently, its time advancing, and says which library is missing.
// The test order matters: first with a real (absent) output, then offline.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "platform/sound/sdl/sdl_sound.h"
#include "platform/sound/sdl/sound_lengths.h"
#include "sound/multimm.h"
#include "tests/sound/sound_fixtures.h"
#include "tests/support/tool_rules.h"

using namespace pellux;

namespace ps = platform_sound;

namespace {

class MissingLibraries : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    ps::SetSoundLibraryNames({"libpellux-absent-audio.so.0", "libpellux-absent-synth.so.3", "libpellux-absent-decoder.so.1"});
  }
  sound_test::TScratchDir dir;

  std::unique_ptr<TMyMediaPlayer> OpenFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    auto player = std::make_unique<TMyMediaPlayer>();
    player->FileName = dir.Write(name, bytes);
    player->Open();
    return player;
  }
  // WaveData and Kind are filled in directly and Open is not called, because a WAV plays from the
  // bytes held in the player.
  static std::unique_ptr<TMyMediaPlayer> Wave(double seconds) {
    auto player = std::make_unique<TMyMediaPlayer>();
    player->WaveData = sound_test::MakeWav(22050, 1, sound_test::Tone(22050, 1, 440, seconds, 0.5));
    player->Kind = mkWave;
    return player;
  }
  // Returns no bytes when there is no encoder, which the caller must turn into a skip.
  std::vector<uint8_t> Mp3Bytes(double seconds) {
    std::string wav = dir.Write("tone.wav", sound_test::MakeWav(44100, 1, sound_test::Tone(44100, 1, 440, seconds, 0.5)));
    std::string mp3 = sound_test::EncodeMp3(dir, wav, "mpeg1.mp3");
    if (mp3.empty()) return {};
    std::ifstream in(mp3, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
};

// Waits on the wall clock until the player is silent; the seconds it took.
double SecondsUntilSilent(const TMyMediaPlayer& player, double limit) {
  auto start = std::chrono::steady_clock::now();
  auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
  while (player.Sounding() && elapsed() < limit) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // When the player is still sounding at the limit, this returns a value at or above it. The
  // caller must therefore check an upper bound, as the first test does with 3.0 against a limit of
  // 5.0.
  return elapsed();
}

}  // namespace

TEST_F(MissingLibraries, WithoutAudioOutputSoundsOpenPlayAndEndOnTheWallClock) {
  auto midi = OpenFile("bg1.mid", sound_test::OneNoteMidi(60, 288));  // 0.3 s
  EXPECT_NE(midi->DeviceID, 0);
  EXPECT_EQ(midi->ErrorText(), "audio output not available");
  auto wav = Wave(0.3);
  EXPECT_EQ(ps::SoundResultText(wav->Condition()), "audio output not available");

  midi->Play();
  wav->Play();
  EXPECT_EQ(midi->ErrorText(), "audio output not available");
  EXPECT_TRUE(midi->Sounding());
  EXPECT_TRUE(wav->Sounding());
  double midiSeconds = SecondsUntilSilent(*midi, 5.0);
  // The note lasts 288 / 960 = 0.3 s. The lower bound allows for the time between Play and the
  // start of this measurement, the upper one for a slow machine.
  EXPECT_GT(midiSeconds, 0.2);
  EXPECT_LT(midiSeconds, 3.0);
  EXPECT_FALSE(wav->Sounding());
  ps::ShutdownSound();
}

TEST_F(MissingLibraries, OfflineEachSoundSaysWhichLibraryIsMissingAndKeepsItsTime) {
  // From here time advances only by the frames asked of RenderOffline, so the ends of sounds can
  // be checked to within 100 frames.
  ps::UseOfflineOutput();
  auto midi = OpenFile("bg2.mid", sound_test::OneNoteMidi(60, 960));  // 1 s
  EXPECT_EQ(midi->ErrorText(), "MIDI synthesizer not available");
  auto wav = Wave(0.5);
  EXPECT_EQ(ps::SoundResultText(wav->Condition()), "WAV decoder not available");

  midi->Play();
  wav->Play();
  // The buffer starts at 1.0 so that the zeros checked below prove that silence was written, not
  // that the buffer was left alone.
  std::vector<float> out(2 * 44100, 1.0f);
  ps::RenderOffline(out.data(), 22050 - 100);
  for (size_t i = 0; i < 2 * (22050 - 100); ++i) ASSERT_EQ(out[i], 0.0f) << i;
  EXPECT_TRUE(wav->Sounding());
  // The WAV lasts 0.5 s, or 22050 output frames. The first call ended 100 frames short of that and
  // this one ends 100 past it, at 22150.
  ps::RenderOffline(out.data(), 200);
  EXPECT_FALSE(wav->Sounding());  // half a second at the WAV's own rate
  EXPECT_TRUE(midi->Sounding());
  // This brings the total to 44200 frames, just past the 44100 of the one-second MIDI.
  ps::RenderOffline(out.data(), 22050);
  EXPECT_FALSE(midi->Sounding());

  std::vector<uint8_t> mp3 = Mp3Bytes(1.0);
  if (mp3.empty()) SKIP_WITHOUT_TOOL("no MP3 encoder installed");
  auto song = OpenFile("mpeg1.mp3", mp3);
  EXPECT_EQ(song->ErrorText(), "MP3 decoder not available");
  std::optional<uint64_t> frames = ps::ReadMpegAudioLength(mp3);
  ASSERT_TRUE(frames.has_value());
  // The encoder pads the start and the last frame: about a second.
  EXPECT_NEAR(static_cast<double>(*frames) / ps::kOutputRate, 1.0, 0.1);
  song->Play();
  // Encoder padding can make the song longer than the one second the buffer was sized for.
  out.resize(2 * static_cast<size_t>(*frames));
  ps::RenderOffline(out.data(), static_cast<size_t>(*frames) - 10);
  EXPECT_TRUE(song->Sounding());
  ps::RenderOffline(out.data(), 20);
  EXPECT_FALSE(song->Sounding());
  ps::ShutdownSound();
}

TEST_F(MissingLibraries, DamagedFilesStillFailToOpenAsWithTheLibraries) {
  EXPECT_THROW(OpenFile("bg3.mid", {'M', 'T', 'h', 'd', 0}), MyMediaException);
  // An MPEG audio frame header begins with a 0xFF byte, so bytes that are all 0x41 hold no frame.
  EXPECT_THROW(OpenFile("mpeg2.mp3", std::vector<uint8_t>(64, 0x41)), MyMediaException);
  auto bad = std::make_unique<TMyMediaPlayer>();
  // The RIFF size of 4 covers just the WAVE tag, so there is neither a format nor a data chunk.
  // For a WAV, Play stays quiet about this instead of throwing.
  bad->WaveData = {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'};
  bad->Kind = mkWave;
  EXPECT_NO_THROW(bad->Play());
  EXPECT_FALSE(bad->Sounding());
}

TEST(SoundLengths, WaveLengthComesFromTheFormatAndTheDataPresent) {
  std::vector<uint8_t> wav = sound_test::MakeWav(8000, 2, std::vector<float>(2 * 800, 0.25f));
  std::optional<ps::WaveLength> whole = ps::ReadWaveLength(wav.data(), wav.size());
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->frames, 800u);
  EXPECT_EQ(whole->rate, 8000);
  // A data chunk cut short counts only the frames present; sizes that
  // claim more than the bytes never lead outside them.
  std::optional<ps::WaveLength> cut = ps::ReadWaveLength(wav.data(), wav.size() - 400);
  ASSERT_TRUE(cut);
  // A stereo 16-bit frame takes 4 bytes, so cutting 400 bytes removes 100 of the 800 frames.
  EXPECT_EQ(cut->frames, 700u);
  // The cuts fall at an empty image, one byte short of the 12-byte RIFF header, right after the
  // format chunk's own header (12 + 8), and after the whole format chunk but before the data chunk
  // (20 + 16).
  for (size_t size : {size_t{0}, size_t{11}, size_t{20}, size_t{36}}) EXPECT_FALSE(ps::ReadWaveLength(wav.data(), size)) << size;
}

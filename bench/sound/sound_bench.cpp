// Cost of opening MIDI sounds (sound font load included for the first) and of
// mixing eight sounds for one second of output.
#include <benchmark/benchmark.h>

#include <memory>

#include "platform/sound/sdl/sdl_sound.h"
#include "sound/multimm.h"
#include "tests/sound/sound_fixtures.h"

using namespace pellux;

namespace ps = platform_sound;

namespace {

struct TFiles {
  sound_test::TScratchDir dir;
  std::string midi;
  std::vector<std::string> midis;
  std::string mp3;
  std::vector<uint8_t> wav;
  TFiles() {
    ps::UseOfflineOutput();
    std::vector<sound_test::MidiEvent> song = {{0, {0xC0, 0}}, {0, {0xC1, 40}}, {0, {0xC9, 0}}};
    for (int beat = 0; beat < 64; ++beat) {
      uint8_t n = static_cast<uint8_t>(48 + (beat * 5) % 24);
      song.push_back({beat == 0 ? 0u : 0u, {0x90, n, 100}});
      song.push_back({0, {0x91, static_cast<uint8_t>(n + 12), 90}});
      song.push_back({0, {0x99, 36, 110}});
      song.push_back({240, {0x80, n, 0}});
      song.push_back({0, {0x81, static_cast<uint8_t>(n + 12), 0}});
      song.push_back({0, {0x89, 36, 0}});
    }
    song.push_back({0, {0xFF, 0x2F, 0x00}});
    midi = dir.Write("song.mid", sound_test::MakeMidi(song));
    for (int i = 0; i < 4; ++i) midis.push_back(dir.Write("song" + std::to_string(i) + ".mid", sound_test::MakeMidi(song)));
    auto tone = sound_test::Tone(44100, 2, 440, 3.0, 0.2);
    std::string wavPath = dir.Write("tone.wav", sound_test::MakeWav(44100, 2, tone));
    mp3 = sound_test::EncodeMp3(dir, wavPath, "tone.mp3");
    wav = sound_test::MakeWav(22050, 1, sound_test::Tone(22050, 1, 660, 3.0, 0.2));
  }
};

TFiles& TheFiles() {
  static TFiles files;
  return files;
}

void BM_OpenMidiWithSoundFontLoad(benchmark::State& state) {
  TFiles& f = TheFiles();
  for (auto _ : state) {
    ps::SetSoundFontCandidates(ps::DefaultSoundFontCandidates());  // forget the loaded font
    TMyMediaPlayer p;
    p.FileName = f.midi;
    p.Open();
    benchmark::DoNotOptimize(p.DeviceID);
  }
}
BENCHMARK(BM_OpenMidiWithSoundFontLoad)->Unit(benchmark::kMillisecond);

void BM_OpenMidiFontLoaded(benchmark::State& state) {
  TFiles& f = TheFiles();
  ps::SetSoundFontCandidates(ps::DefaultSoundFontCandidates());
  TMyMediaPlayer first;
  first.FileName = f.midi;
  first.Open();
  for (auto _ : state) {
    TMyMediaPlayer p;
    p.FileName = f.midi;
    p.Open();
    benchmark::DoNotOptimize(p.DeviceID);
  }
}
BENCHMARK(BM_OpenMidiFontLoaded)->Unit(benchmark::kMillisecond);

// Four MIDI sounds, three MP3 sounds (WAV-free MIDI when no encoder is
// installed) and one WAV that needs rate conversion.
void BM_MixEightSoundsOneSecond(benchmark::State& state) {
  TFiles& f = TheFiles();
  std::vector<float> out(2 * ps::kOutputRate);
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<std::unique_ptr<TMyMediaPlayer>> players;
    for (int i = 0; i < 7; ++i) {
      auto p = std::make_unique<TMyMediaPlayer>();
      p->FileName = i < 4 || f.mp3.empty() ? f.midis[static_cast<size_t>(i % 4)] : f.mp3;
      p->Open();
      players.push_back(std::move(p));
    }
    auto wav = std::make_unique<TMyMediaPlayer>();
    wav->WaveData = f.wav;
    wav->Kind = mkWave;
    players.push_back(std::move(wav));
    for (auto& p : players) p->Play();
    state.ResumeTiming();
    ps::RenderOffline(out.data(), ps::kOutputRate);
    benchmark::DoNotOptimize(out.data());
    state.PauseTiming();
    players.clear();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_MixEightSoundsOneSecond)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// pellux-pack play: hear a presentation's sounds before they are packed, played
// by the same player the viewer uses (WAV sounds from memory).
#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <thread>

#include "platform/core/streams.h"
#include "platform/sound/sound_service.h"
#include "sound/multimm.h"
#include "tools/lib/file_identity.h"
#include "tools/pack/args.h"
#include "tools/pack/progress_line.h"
#include "tools/pack/sound_checks.h"

namespace pellux {

namespace {

// Minutes, seconds and tenths, rounded to the nearest tenth, so that a
// length the two systems tell to the millisecond or to the sample reads
// the same.
std::string lengthText(double seconds) {
  if (seconds < 0) return "length unknown";
  const long long tenths = std::llround(seconds * 10);
  char text[32];
  std::snprintf(text, sizeof text, "%lld:%02lld.%lld", tenths / 600, tenths / 10 % 60, tenths % 10);
  return text;
}

// How long a MIDI device may take to start playing before it counts as
// absent, and how long a sound may overrun its length before it is stopped.
constexpr double kStartAllowance = 2.0, kOverrunAllowance = 2.0;

struct PlayedSound {
  std::string file;
  std::unique_ptr<TMyMediaPlayer> player;
  double seconds = -1;  // its length; -1 unknown
  bool started = false;
  bool over = false;
};

// Four characters are the least that can hold the extension, and letter case does not matter:
// a.wav and a.WaV both pass.
bool IsWaveName(const std::string& name) {
  if (name.size() < 4) return false;
  std::string ext = name.substr(name.size() - 4);
  for (char& c : ext) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  return ext == ".WAV";
}

int RunPlay(const std::vector<std::string>& args) {
  TArgCursor cursor(args);
  std::vector<std::string> files;
  long long seconds = -1;
  while (!cursor.done()) {
    std::string arg = cursor.next();
    if (cursor.positional()) files.push_back(arg);
    else if (arg == "--seconds") seconds = ParseInteger(cursor.value("--seconds"), 1, 24 * 3600, "--seconds");
    else throw UsageError{"unknown option " + arg};
  }
  if (files.empty()) throw UsageError{"no sound file given"};

  // The output closes before the players go, whatever way this returns.
  struct SoundSession {
    ~SoundSession() { platform_sound::ShutdownSound(); }
  } session;
  TInputFiles inputs;
  std::vector<PlayedSound> sounds;
  double longest = 0;
  for (const std::string& file : files) {
    auto player = std::make_unique<TMyMediaPlayer>();
    if (IsWaveName(file)) {
      player->WaveData = inputs.Read(file);
      player->Kind = mkWave;
      if (uint32_t silent = player->Condition(); silent != 0)
        std::fprintf(stderr, "pellux-pack play: %s: %s\n", file.c_str(), platform_sound::SoundResultText(silent).c_str());
    } else {
      player->FileName = file;
      try {
        player->Open();
      } catch (const MyMediaException& e) {
        throw MyMediaException(file + ": " + e.Message());
      }
      if (player->Kind == 0) throw MyMediaException(file + ": " + SDeviceNotAssigned);
      if (player->LastError != 0)
        std::fprintf(stderr, "pellux-pack: warning: %s: %s\n", file.c_str(), player->ErrorText().c_str());
    }
    const std::vector<uint8_t> bytes = player->Kind == mkWave ? player->WaveData : inputs.Read(file);
    double seconds = platform_sound::SoundSeconds(player->Kind, bytes.data(), bytes.size());
    // Where the bytes do not tell, the opened device may (the system's players).
    if (seconds < 0 && player->LengthMilliseconds() >= 0) seconds = double(player->LengthMilliseconds()) / 1000.0;
    longest = std::max(longest, seconds);
    std::printf("%s: %s, %s\n", file.c_str(), SoundKindName(player->Kind), lengthText(seconds).c_str());
    sounds.push_back({file, std::move(player), seconds});
  }
  if (platform_sound::OpenAudioOutput().empty())
    throw std::runtime_error("no audio output: no sound device could be opened, nothing would be heard");
  for (auto& sound : sounds) sound.player->Play();
  std::fflush(stdout);

  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  auto end = start + std::chrono::seconds(seconds > 0 ? seconds : 0);
  std::vector<std::string> silentMidi, overrun;
  {
    TProgressLine progress("play");  // erased before the messages below
    const std::string total = seconds > 0 ? lengthText(double(seconds)) : longest > 0 ? lengthText(longest) : "";
    for (;;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      const double played = std::chrono::duration<double>(Clock::now() - start).count();
      progress.Show(lengthText(played) + (total.empty() ? "" : " of " + total));
      bool anyLeft = false;
      for (PlayedSound& sound : sounds) {
        if (sound.over) continue;
        const bool sounding = sound.player->Sounding();
        sound.started = sound.started || sounding;
        const bool file = sound.player->Kind != mkWave;
        if (file && !sound.started && played >= kStartAllowance) {
          // A device that opens but never plays (no synthesizer behind it).
          if (sound.player->Kind == mkMidi) silentMidi.push_back(sound.file);
          sound.over = true;
        } else if (sound.seconds >= 0 && played >= sound.seconds + kOverrunAllowance) {
          // A device that reports playing long past the sound's end.
          overrun.push_back(sound.file);
          sound.over = true;
        } else if (!sounding && (sound.started || !file)) {
          sound.over = true;
        }
        if (sound.over) sound.player->Stop();
        anyLeft = anyLeft || !sound.over;
      }
      if (seconds > 0 ? Clock::now() >= end : !anyLeft) break;
    }
  }
  for (auto& sound : sounds) sound.player->Stop();
  for (const std::string& file : overrun)
    std::fprintf(stderr, "pellux-pack: play: %s: still playing 2 seconds past its length; stopped\n", file.c_str());
  for (const std::string& file : silentMidi)
    std::fprintf(stderr, "pellux-pack: play: %s: no MIDI output: the MIDI device opened but never started playing\n",
                 file.c_str());
  return silentMidi.empty() ? 0 : 1;
}

const TPackCommandRegistration reg({
    "play",
    "play FILE... [--seconds N]",
    "play MIDI, MP3 and WAV files together as the viewer would",
    &RunPlay,
    "Plays the given sound files at once through the viewer's sound player:\n"
    "MIDI and MP3 files from their files, WAV files from memory (of several WAV\n"
    "files only the last one started is heard, as in the viewer). Plays for N\n"
    "seconds, or until every sound has ended. A file the player refuses (an\n"
    "unknown extension, a missing or damaged file) ends the command with its\n"
    "message and status 1, and so does a machine where no audio output opens\n"
    "(\"no audio output\"), and so does a MIDI device that opens but never starts\n"
    "playing (\"no MIDI output\"). A sound still reported as playing 2 seconds past\n"
    "its length is stopped. Each sound's kind and length (to a tenth of a second)\n"
    "is printed first; on a terminal a progress line follows.",
});

}  // namespace

}  // namespace pellux

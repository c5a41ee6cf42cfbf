// pellux-pack play: hear a presentation's sounds before they are packed, played
// by the same player the viewer uses (WAV sounds from memory).
#include <algorithm>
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

// Tenths are cut off, not rounded: 75.48 seconds gives "1:15.4". A negative length is the sign for
// unknown.
std::string lengthText(double seconds) {
  if (seconds < 0) return "length unknown";
  char text[32];
  const int whole = int(seconds);
  std::snprintf(text, sizeof text, "%d:%02d.%d", whole / 60, whole % 60, int((seconds - whole) * 10));
  return text;
}

// Four characters are the least that can hold the extension, and letter case does not matter:
// a.wav and a.WaV both pass.
bool IsWaveName(const std::string& name) {
  if (name.size() < 4) return false;
  std::string ext = name.substr(name.size() - 4);
  for (char& c : ext) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  return ext == ".WAV";
}

int RunPlay(const std::vector<std::string>& args) {
  ArgCursor cursor(args);
  std::vector<std::string> files;
  // -1 means --seconds was not given. A given value is at least 1, so the tests for > 0 below tell
  // the two apart.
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
  InputFiles inputs;
  std::vector<std::unique_ptr<TMyMediaPlayer>> players;
  double longest = 0;
  for (const std::string& file : files) {
    auto player = std::make_unique<TMyMediaPlayer>();
    if (IsWaveName(file)) {
      player->WaveData = inputs.Read(file);
      player->Kind = mkWave;
      // A result other than 0 is reported but does not stop the command; the file stays in the
      // list and is started with the others.
      if (uint32_t silent = player->Condition(); silent != 0)
        std::fprintf(stderr, "pellux-pack play: %s: %s\n", file.c_str(), platform_sound::SoundResultText(silent).c_str());
    } else {
      player->FileName = file;
      try {
        player->Open();
      } catch (const MyMediaException& e) {
        throw MyMediaException(file + ": " + e.Message());
      }
      // Kind still 0 after Open means no kind of sound was settled on, and that ends the command;
      // a LastError alone, just below, is only warned about.
      if (player->Kind == 0) throw MyMediaException(file + ": " + SDeviceNotAssigned);
      if (player->LastError != 0)
        std::fprintf(stderr, "pellux-pack: warning: %s: %s\n", file.c_str(), player->ErrorText().c_str());
    }
    // A WAV sound has its bytes in the player already; the others are read here to work out their
    // length, as their player was given just the file name.
    const std::vector<uint8_t> bytes = player->Kind == mkWave ? player->WaveData : inputs.Read(file);
    const double seconds = platform_sound::SoundSeconds(player->Kind, bytes.data(), bytes.size());
    longest = std::max(longest, seconds);
    std::printf("%s: %s, %s\n", file.c_str(), SoundKindName(player->Kind), lengthText(seconds).c_str());
    // player is empty after the move, so everything that uses it stands above.
    players.push_back(std::move(player));
  }
  // Left until all files have loaded, so a file that is refused is reported before a missing sound
  // device.
  if (platform_sound::OpenAudioOutput().empty())
    throw std::runtime_error("no audio output: no sound device could be opened, nothing would be heard");
  // Started in a loop of their own, after loading, so that they begin close together.
  for (auto& player : players) player->Play();
  std::fflush(stdout);

  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  auto end = start + std::chrono::seconds(seconds > 0 ? seconds : 0);
  ProgressLine progress("play");
  // N wins over the longest known length. longest begins at 0 and unknown lengths are negative, so
  // if none is known total is empty and the progress shows the time played alone.
  const std::string total = seconds > 0 ? lengthText(double(seconds)) : longest > 0 ? lengthText(longest) : "";
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const double played = std::chrono::duration<double>(Clock::now() - start).count();
    progress.Show(lengthText(played) + (total.empty() ? "" : " of " + total));
    if (seconds > 0) {
      if (Clock::now() >= end) break;
    } else {
      bool any = false;
      // Without --seconds, one player still sounding keeps the loop going; they are asked after
      // each sleep of 50 milliseconds.
      for (const auto& player : players) any = any || player->Sounding();
      if (!any) break;
    }
  }
  // With --seconds some players may still be sounding here.
  for (auto& player : players) player->Stop();
  return 0;
}

const PackCommandRegistration reg({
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
    "(\"no audio output\"). Each sound's kind and length is printed first; on a\n"
    "terminal a progress line follows.",
});

}  // namespace

}  // namespace pellux

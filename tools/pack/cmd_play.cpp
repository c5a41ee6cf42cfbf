// pellux-pack play: hear a presentation's sounds before they are packed, played
// by the same player the viewer uses (WAV sounds from memory).
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include "platform/core/streams.h"
#include "platform/sound/sound_service.h"
#include "sound/multimm.h"
#include "tools/pack/args.h"

namespace pellux {

namespace {

bool IsWaveName(const std::string& name) {
  if (name.size() < 4) return false;
  std::string ext = name.substr(name.size() - 4);
  for (char& c : ext) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  return ext == ".WAV";
}

int RunPlay(const std::vector<std::string>& args) {
  ArgCursor cursor(args);
  std::vector<std::string> files;
  long long seconds = -1;
  while (!cursor.done()) {
    std::string arg = cursor.next();
    if (arg == "--seconds") seconds = ParseInteger(cursor.value("--seconds"), 1, 24 * 3600, "--seconds");
    else if (!arg.empty() && arg[0] == '-') throw UsageError{"unknown option " + arg};
    else files.push_back(arg);
  }
  if (files.empty()) throw UsageError{"no sound file given"};

  // The output closes before the players go, whatever way this returns.
  struct SoundSession {
    ~SoundSession() { platform_sound::ShutdownSound(); }
  } session;
  std::vector<std::unique_ptr<TMyMediaPlayer>> players;
  for (const std::string& file : files) {
    auto player = std::make_unique<TMyMediaPlayer>();
    if (IsWaveName(file)) {
      TMemoryStream data;
      data.LoadFromFile(file);
      player->WaveData = data.Bytes();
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
      if (player->LastError != 0) std::fprintf(stderr, "pellux-pack play: %s: %s\n", file.c_str(), player->ErrorText().c_str());
    }
    players.push_back(std::move(player));
  }
  for (auto& player : players) player->Play();

  using Clock = std::chrono::steady_clock;
  auto end = Clock::now() + std::chrono::seconds(seconds > 0 ? seconds : 0);
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (seconds > 0) {
      if (Clock::now() >= end) break;
    } else {
      bool any = false;
      for (const auto& player : players) any = any || player->Sounding();
      if (!any) break;
    }
  }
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
    "message and a non-zero status.",
});

}  // namespace

}  // namespace pellux

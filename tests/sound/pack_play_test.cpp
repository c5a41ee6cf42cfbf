// pellux-pack play, run as the user runs it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>

#include "tests/sound/sound_fixtures.h"
#include "tests/support/tool_rules.h"

using namespace pellux;

namespace {

// The status is the exit code, or -1 when the command could not be started or did not exit
// normally.
struct Result {
  int status;
  std::string output;
};

// The arguments go to a shell as they are, so callers put paths in single quotes. Error output is
// merged into the captured text, which lets the tests check messages from either stream. The dummy
// driver keeps the run independent of a sound card.
Result Pack(const std::string& arguments, const std::string& driver = "dummy") {
  std::string command =
      "SDL_AUDIODRIVER=" + driver + " '" PELLUX_BUILD_DIR "/bin/pellux-pack' play " + arguments + " 2>&1";
  Result r{-1, ""};
  FILE* p = popen(command.c_str(), "r");
  if (!p) return r;
  char buffer[512];
  while (size_t n = fread(buffer, 1, sizeof buffer, p)) r.output.append(buffer, n);
  int status = pclose(p);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

}  // namespace

TEST(PackPlay, PlaysToTheEndAndRefusesWhatThePlayerRefuses) {
  if (!std::filesystem::exists(PELLUX_BUILD_DIR "/bin/pellux-pack")) SKIP_WITHOUT_TOOL("pellux-pack is not built");
  sound_test::TScratchDir dir;
  std::string wav = dir.Write("beep.wav", sound_test::MakeWav(22050, 1, sound_test::Tone(22050, 1, 880, 0.2, 0.3)));
  std::string mid = dir.Write("tune.mid", sound_test::OneNoteMidi(72, 96));
  std::string bad = dir.Write("bad.mid", {'n', 'o', 't', ' ', 'm', 'i', 'd', 'i'});
  std::string text = dir.Write("notes.txt", {'h', 'i'});

  Result ok = Pack("'" + wav + "' '" + mid + "'");
  EXPECT_EQ(ok.status, 0) << ok.output;
  EXPECT_EQ(ok.output.find("ALSA"), std::string::npos) << ok.output;
  EXPECT_NE(ok.output.find("beep.wav: WAV, 0:00.2\n"), std::string::npos) << ok.output;
  EXPECT_NE(ok.output.find("tune.mid: MIDI, 0:00."), std::string::npos) << ok.output;

  // No device opens: saying so beats playing into nothing.
  Result silent = Pack("'" + wav + "'", "no-such-driver");
  EXPECT_EQ(silent.status, 1) << silent.output;
  EXPECT_NE(silent.output.find("pellux-pack: play: no audio output"), std::string::npos) << silent.output;

  struct Case {
    std::string args;
    int status;
    const char* message;
  } cases[] = {
      {"'" + bad + "'", 1, "bad.mid: Not a MIDI file"},
      {"'" + text + "'", 1, "notes.txt: Device not assigned"},
      {"'" + dir.path() + "/gone.mp3'", 1, "gone.mp3: Sound file not found"},
      {"", 2, "no sound file given"},
      {"'" + wav + "' --seconds 0", 2, "--seconds"},
  };
  for (const Case& c : cases) {
    Result r = Pack(c.args);
    EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << c.args << "\n" << r.output;
  }
}

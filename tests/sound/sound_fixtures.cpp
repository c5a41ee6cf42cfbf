#include "tests/sound/sound_fixtures.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

extern char** environ;

namespace pellux {
namespace sound_test {

namespace {

void Le(std::vector<uint8_t>& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}
void Be(std::vector<uint8_t>& out, uint32_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}
// Splits the value into groups of seven bits, lowest first, then writes them in reverse with the
// top bit set on all but the last. For example 960 gives the groups 0x40 and 7 and is written as
// 0x87 0x40. Zero still takes one byte, and five groups are enough for 32 bits.
void Vlq(std::vector<uint8_t>& out, uint32_t value) {
  uint8_t groups[5];
  int n = 0;
  do {
    groups[n++] = value & 0x7F;
    value >>= 7;
  } while (value);
  while (n--) out.push_back(static_cast<uint8_t>(groups[n] | (n ? 0x80 : 0)));
}

// Starts the program directly, looked up on the PATH, with no shell, so paths need no quoting. Its
// output is discarded. The result is true only for a normal exit with status 0; a program that is
// not installed gives false.
bool Run(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) < 0) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

std::vector<uint8_t> MakeWav(int rate, int channels, const std::vector<float>& samples) {
  std::vector<uint8_t> out;
  uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
  out.insert(out.end(), {'R', 'I', 'F', 'F'});
  // The RIFF size leaves out its own 8 bytes: 4 for WAVE, 24 for the format chunk and 8 for the
  // data header make 36, plus the samples.
  Le(out, 36 + dataBytes, 4);
  out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  Le(out, 16, 4);
  Le(out, 1, 2);
  Le(out, static_cast<uint32_t>(channels), 2);
  Le(out, static_cast<uint32_t>(rate), 4);
  Le(out, static_cast<uint32_t>(rate * channels * 2), 4);
  Le(out, static_cast<uint32_t>(channels * 2), 2);
  Le(out, 16, 2);
  out.insert(out.end(), {'d', 'a', 't', 'a'});
  Le(out, dataBytes, 4);
  for (float s : samples) {
    // Clamping first keeps a sample beyond full scale from wrapping to the opposite sign. Both 1.0
    // and -1.0 map to a magnitude of 32767.
    long v = std::lround(std::fmax(-1.0, std::fmin(1.0, s)) * 32767.0);
    Le(out, static_cast<uint32_t>(static_cast<uint16_t>(static_cast<int16_t>(v))), 2);
  }
  return out;
}

std::vector<float> Tone(int rate, int channels, double hertz, double seconds, double amplitude) {
  // A fraction of a frame is dropped.
  size_t frames = static_cast<size_t>(seconds * rate);
  std::vector<float> out;
  out.reserve(frames * static_cast<size_t>(channels));
  for (size_t i = 0; i < frames; ++i) {
    float v = static_cast<float>(amplitude * std::sin(2 * M_PI * hertz * static_cast<double>(i) / rate));
    for (int c = 0; c < channels; ++c) out.push_back(v);
  }
  return out;
}

// The track is built first because its length is written ahead of it. Events are copied as given,
// so the caller must supply the end-of-track event.
std::vector<uint8_t> MakeMidi(const std::vector<MidiEvent>& events, uint16_t division) {
  std::vector<uint8_t> track;
  for (const MidiEvent& e : events) {
    Vlq(track, e.delta);
    track.insert(track.end(), e.bytes.begin(), e.bytes.end());
  }
  std::vector<uint8_t> out = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1};
  Be(out, division, 2);
  out.insert(out.end(), {'M', 'T', 'r', 'k'});
  Be(out, static_cast<uint32_t>(track.size()), 4);
  out.insert(out.end(), track.begin(), track.end());
  return out;
}

std::vector<uint8_t> OneNoteMidi(uint8_t note, uint32_t ticks, uint8_t program, uint32_t leadTicks) {
  return MakeMidi({{0, {0xC0, program}},
                   {leadTicks, {0x90, note, 100}},
                   {ticks, {0x80, note, 0}},
                   {0, {0xFF, 0x2F, 0x00}}});
}

TScratchDir::TScratchDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "pellux-sound-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TScratchDir::~TScratchDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string TScratchDir::Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
  std::string file = path_ + "/" + name;
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + file);
  return file;
}

std::string EncodeMp3(const TScratchDir& dir, const std::string& wavPath, const std::string& name) {
  std::string mp3 = dir.path() + "/" + name;
  if (Run({"lame", "--quiet", "-b", "128", wavPath, mp3})) return mp3;
  if (Run({"sox", wavPath, mp3})) return mp3;
  return "";
}

}  // namespace sound_test
}  // namespace pellux

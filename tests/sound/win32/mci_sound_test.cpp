// The Windows sound service on the system's players, run under Wine: MIDI and
// MP3 through the media control interface, WAV images through the WAV player.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/sound/mci/mci_device.h"
#include "platform/sound/mci/wave_image.h"
#include "platform/sound/sound_service.h"
#include "tests/support/tool_rules.h"

using namespace pellux;
using namespace pellux::platform_sound;
namespace fs = std::filesystem;

namespace {

// A format-0 MIDI file: one note of a second at the default tempo.
const std::vector<uint8_t> kOneNoteMidi = {
    'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0,  // 480 ticks per quarter note
    'M', 'T', 'r', 'k', 0, 0, 0, 13,
    0x00, 0x90, 60, 100,   // note on
    0x87, 0x40, 0x80, 60, 0,  // 960 ticks later: note off
    0x00, 0xFF, 0x2F, 0x00};  // end of track

// Builds a 16-bit mono image at 8 kHz whose data chunk can claim a size other than the bytes that
// follow it. The RIFF size is a huge fixed number in every image, so a reader that believes it
// runs past the end.
std::vector<uint8_t> Wave(uint32_t declaredData, size_t presentData, bool withFormat = true) {
  std::vector<uint8_t> out = {'R', 'I', 'F', 'F', 0xFF, 0xFF, 0xFF, 0x7F, 'W', 'A', 'V', 'E'};
  // Appends the low n bytes of v, lowest first, as RIFF stores numbers: le(16000, 4) gives 80 3E
  // 00 00.
  auto le = [&](uint32_t v, int n) {
    for (int i = 0; i < n; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  // This chunk takes 8 + 2 bytes after the 12-byte RIFF header, so "fmt " starts at 22 and not at
  // the usual 12. A reader has to walk the chunks to find it.
  out.insert(out.end(), {'L', 'I', 'S', 'T'});  // a chunk of another kind first
  le(2, 4);
  le(0, 2);
  if (withFormat) {
    out.insert(out.end(), {'f', 'm', 't', ' '});
    le(16, 4);
    // The fourth value is the byte rate, 8000 frames * 2 bytes. The durations expected below rest
    // on it: 16000 data bytes last one second.
    le(1, 2), le(1, 2), le(8000, 4), le(16000, 4), le(2, 2), le(16, 2);  // 16-bit mono 8 kHz
  }
  out.insert(out.end(), {'d', 'a', 't', 'a'});
  le(declaredData, 4);
  for (size_t i = 0; i < presentData; ++i) out.push_back(static_cast<uint8_t>(i * 37));
  return out;
}

// Gives each test an empty-handed start in one folder with a fixed name under the system's
// temporary folder. Two runs at the same time would share it and delete each other's files.
class MciTest : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / "pellux-mci-test";
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // With an error code remove_all doesn't throw, so a file that cannot be deleted does not fail
    // the test.
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before a player is given its path.
    std::ofstream(dir_ / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return (dir_ / name).string();
  }
  fs::path dir_;
};

TEST(WaveImage, KeepsOnlyTheBytesPresent) {
  struct Case {
    const char* name;
    std::vector<uint8_t> image;
    bool playable;
    uint32_t dataKept;
  };
  // The order matters: the last check of the test picks the image without a format chunk by its
  // index, 3.
  const Case cases[] = {
      {"sizes as written", Wave(16000, 16000), true, 16000},
      {"data chunk claims more than there is", Wave(0x7FFFFFF0, 800), true, 800},
      {"odd data size", Wave(801, 801), true, 801},
      {"no format chunk", Wave(8, 8, false), false, 0},
      {"header only", {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'}, false, 0},
      {"not RIFF", {'R', 'I', 'F', 'X', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}, false, 0},
  };
  for (const Case& c : cases) {
    std::optional<WaveImage> image = RebuildWave(c.image.data(), c.image.size());
    ASSERT_EQ(image.has_value(), c.playable) << c.name;
    if (!image) continue;
    const std::vector<uint8_t>& b = image->bytes;
    ASSERT_GE(b.size(), 44u) << c.name;
    // The top byte is widened to unsigned before the shift, since a byte of 0x80 or more shifted
    // by 24 would not fit an int.
    auto at32 = [&](size_t i) { return b[i] | b[i + 1] << 8 | b[i + 2] << 16 | uint32_t(b[i + 3]) << 24; };
    // The RIFF size leaves out its own 8 bytes of tag and size. It must be rewritten, as the input
    // carried a false one.
    EXPECT_EQ(at32(4), b.size() - 8) << c.name;
    EXPECT_EQ(std::string(b.begin() + 12, b.begin() + 16), "fmt ") << c.name;
    EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 40), "data") << c.name;
    EXPECT_EQ(at32(40), c.dataKept) << c.name;
    // RIFF chunks are padded to an even length, but the pad byte is not counted in the chunk's
    // size: 801 data bytes give a file of 44 + 801 + 1 = 846 bytes with 801 in the size field.
    EXPECT_EQ(b.size(), 44 + c.dataKept + (c.dataKept & 1)) << c.name;
    // Whole milliseconds, rounded down: 800 and 801 bytes both give 50.
    EXPECT_EQ(image->durationMilliseconds, c.dataKept * 1000 / 16000) << c.name;
  }
  // The same image that RebuildWave answers with an empty optional makes DecodeWave throw.
  EXPECT_THROW(DecodeWave(cases[3].image.data(), cases[3].image.size()), SoundError);
}

TEST(TWaveChannel, ASoundReplacesTheOneSoundingAndStopSilencesIt) {
  std::vector<uint8_t> bytes = Wave(16000, 16000);
  auto first = DecodeWave(bytes.data(), bytes.size());
  auto second = DecodeWave(bytes.data(), bytes.size());
  bytes.assign(bytes.size(), 0);  // the clips hold their own copies
  PlayWave(first);
  EXPECT_TRUE(WaveSounding(first.get()));
  PlayWave(second);
  EXPECT_FALSE(WaveSounding(first.get()));
  EXPECT_TRUE(WaveSounding(second.get()));
  StopWave();
  EXPECT_FALSE(WaveSounding(second.get()));
}

TEST_F(MciTest, MidiOpensByItsElementNameAndPlaysWithoutWaiting) {
  // Wine's MIDI device needs a sequencer this machine may lack: it is not
  // heard here, but the device opens, plays and reports its length.
  TMciDevice midi;
  uint32_t opened = midi.Open(Write("bg1.MiD", kOneNoteMidi));
  ASSERT_EQ(opened, 0u) << MciErrorText(opened);
  EXPECT_EQ(midi.LengthMilliseconds(), 1000);
  auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(midi.Play(), 0u);
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(500));
  EXPECT_EQ(midi.Mode(), "playing");
  EXPECT_EQ(midi.Stop(), 0u);
  EXPECT_EQ(midi.Mode(), "stopped");
  EXPECT_EQ(midi.Close(), 0u);
  EXPECT_EQ(midi.Play(), MciNotOpenCode());
}

TEST_F(MciTest, Mp3OpensAndPlays) {
  std::string mp3 = PELLUX_TEST_MP3;
  if (!fs::exists(mp3)) SKIP_WITHOUT_TOOL("no MP3 fixture (lame missing at build time): " << mp3);
  std::unique_ptr<TFileSound> sound = OpenMp3File(mp3);
  EXPECT_EQ(sound->Play(), 0u);
  EXPECT_TRUE(sound->Sounding());
  EXPECT_EQ(sound->Stop(), 0u);
  EXPECT_FALSE(sound->Sounding());
  EXPECT_EQ(sound->Close(), 0u);
  EXPECT_EQ(sound->Play(), NotOpenResult());
}

TEST_F(MciTest, RefusedFilesRaiseTheSystemsText) {
  // Only the path is formed and no file is written, so this covers a failed lookup, while
  // notes.txt exists but holds no MIDI.
  std::string missing = (dir_ / "missing.mid").string();
  std::string text = Write("notes.txt", {'h', 'i'});
  for (const std::string& path : {missing, text}) {
    try {
      OpenMidiFile(path);
      ADD_FAILURE() << path;
    } catch (const SoundError& e) {
      EXPECT_NE(e.Code(), 0u) << path;
      // The message must be the system's text for the very code the exception carries, so the two
      // cannot drift apart.
      EXPECT_EQ(e.Message(), MciErrorText(e.Code())) << path;
      EXPECT_FALSE(e.Message().empty()) << path;
    }
  }
}

}  // namespace

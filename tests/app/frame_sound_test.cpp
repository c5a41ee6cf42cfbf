// Sounds started by frames, with the real painter running on virtual time.
#include <gtest/gtest.h>

#include "gif/gif_image.h"
#include "gif/gif_painter.h"
#include "platform/sound/sdl/sdl_sound.h"
#include "platform/threads/gui_queue.h"
#include "platform/threads/virtual_clock.h"
#include "tests/app/gif_fixtures.h"
#include "tests/app/viewer_fixture.h"
#include "tests/sound/sound_fixtures.h"
#include "tests/support/tool_rules.h"
#include "tools/lib/archive_writer.h"
#include "tools/lib/hidden_writer.h"
#include "tools/lib/media_package_writer.h"

using namespace pellux;

namespace {

struct Command {
  int frame;  // the frame being announced, -1 at start-up
  int slot;
  bool play;
  friend bool operator==(const Command&, const Command&) = default;
};

std::ostream& operator<<(std::ostream& out, const Command& c) {
  return out << "{frame " << c.frame << ", slot " << c.slot << (c.play ? ", play}" : ", stop}");
}

std::vector<uint8_t> packageSection(const std::vector<TPackageItem>& items) {
  TMemoryStream archive;
  WriteArchive(archive, {TArchiveEntry{"p", 0, BuildPackageLayout2(items)}}, TArchiveOptions{});
  return archive.Bytes();
}

class FrameSoundTest : public ViewerTest {
protected:
  void SetUp() override {
    ViewerTest::SetUp();
    platform_sound::UseOfflineOutput();
  }

  // Starts a viewer copy, shows it and lets the painter announce `frames`
  // frames; returns every play and stop, with the frame that caused it.
  std::vector<Command> Run(const std::vector<TPackageItem>& items, int pictureFrames, int frames) {
    return RunCopy(ViewerCopy({{2, packageSection(items)}, {1, AnimatedGif(40, 30, pictureFrames)}}), frames);
  }

  std::vector<Command> RunCopy(const std::vector<uint8_t>& copy, int frames) {
    TVirtualClock clock;
    TScopedClock useClock(clock);
    std::vector<Command> commands;
    int currentFrame = -1, announced = 0;
    viewer = TPelluxViewer::Create(FileOf(copy));
    EXPECT_TRUE(Headless().messages.empty()) << Headless().messages[0].text;
    viewer->OnSoundCommand = [&](int slot, bool play) { commands.push_back({currentFrame, slot, play}); };
    TGIFImage* picture = viewer->Picture();
    auto announce = picture->OnBeforeFrame;
    picture->OnBeforeFrame = [&, announce](TGIFPainter* painter) {
      currentFrame = painter->FrameIndex;
      if (++announced <= frames) announce(painter);
    };
    viewer->Show();  // the first paint starts the painter
    EXPECT_TRUE(TGuiThreadQueue::WaitUntil([&] { return announced >= frames; }, 20000));
    viewer->Close();
    viewer.reset();  // stops the painter before the clock goes
    return commands;
  }

  std::vector<uint8_t> midi = sound_test::OneNoteMidi(60, 480);
  std::vector<uint8_t> wav = sound_test::MakeWav(22050, 1, sound_test::Tone(22050, 1, 440, 0.05, 0.5));
};

TEST_F(FrameSoundTest, MidiStartsOnceAndIsNeverRestartedByItsFrames) {
  auto c = Run({{100, midi, {0, 5}}}, 10, 30);
  EXPECT_EQ(c, (std::vector<Command>{{0, 1, false}, {0, 1, true}}));
}

TEST_F(FrameSoundTest, SecondMidiStopsTheFirstAndTheFirstComesBack) {
  auto c = Run({{100, midi, {0}}, {100, midi, {3}}}, 10, 11);
  EXPECT_EQ(c, (std::vector<Command>{{0, 1, false}, {0, 2, false}, {0, 1, true},
                                     {3, 1, false}, {3, 2, false}, {3, 2, true},
                                     {0, 1, false}, {0, 2, false}, {0, 1, true}}));
}

TEST_F(FrameSoundTest, WavRestartsOnEveryPass) {
  auto c = Run({{101, wav, {2}}}, 10, 30);
  EXPECT_EQ(c, (std::vector<Command>{{2, 1, true}, {2, 1, true}, {2, 1, true}}));
}

TEST_F(FrameSoundTest, Mp3SoundsStartOnceAndKeepSounding) {
  sound_test::TScratchDir dir;
  std::string mp3Path = sound_test::EncodeMp3(dir, dir.Write("t.wav", wav), "t.mp3");
  if (mp3Path.empty()) SKIP_WITHOUT_TOOL("no MP3 encoder (lame or sox) installed");
  std::vector<uint8_t> mp3 = ReadWholeFile(mp3Path);
  // Neither is ever stopped; each pass plays on from where they are.
  auto c = Run({{102, mp3, {1}}, {102, mp3, {2}}}, 10, 20);
  EXPECT_EQ(c, (std::vector<Command>{{1, 1, true}, {2, 2, true}, {1, 1, true}, {2, 2, true}}));
}

// A layout-1 package hidden in the picture, after a section's package: its
// MIDI lands in the slot after the section's sounds and starts at frame 1.
TEST_F(FrameSoundTest, HiddenLayoutOneMidiFollowsTheSectionAndStartsAtTheSecondFrame) {
  TMemoryStream archive;
  WriteArchive(archive, {TArchiveEntry{"p", 0, BuildPackageLayout1(".mid", midi, {}, {})}}, TArchiveOptions{});
  hidden_writer::HideOptions options;
  options.packageKind = 1;
  std::vector<uint8_t> carrier = hidden_writer::HideInGif(AnimatedGif(200, 150, 10), archive.Bytes(), options);
  auto c = RunCopy(ViewerCopy({{2, packageSection({{101, wav, {0}}})}, {1, carrier}}), 12);
  EXPECT_EQ(c, (std::vector<Command>{{0, 1, true}, {1, 2, false}, {1, 2, true}, {0, 1, true}}));
}

TEST_F(FrameSoundTest, FailingRestoreReportsThenStopsStartUp) {
  std::vector<uint8_t> broken = packageSection({{101, wav, {0}}});
  broken.resize(broken.size() / 2);
  viewer = TPelluxViewer::Create(FileOf(ViewerCopy({{2, broken}, {1, AnimatedGif(40, 30, 2)}})));
  ASSERT_EQ(Headless().messages.size(), 2u);
  EXPECT_EQ(Headless().messages[0].text, "Cannot read file");
  EXPECT_EQ(Headless().messages[0].caption, "Error");
  EXPECT_EQ(Headless().messages[0].kind, TMsgDlgKind::mtError);
  EXPECT_EQ(Headless().messages[1].text, "Stream read error.");
  EXPECT_EQ(Headless().messages[1].caption, "Pellux Executable Viewer");
  EXPECT_EQ(viewer->Picture(), nullptr);  // start-up stopped before the picture
}

// Start-up plays every slot in order, trigger frames or not: every MIDI
// sounds, and of the WAV sounds the last one started.
TEST_F(FrameSoundTest, OnePictureFrameStartsEverySoundAtStartUp) {
  struct Case {
    const char* what;
    std::vector<TPackageItem> items;
    std::vector<bool> sounding;  // per slot, from 1
  };
  const std::vector<Case> cases = {
      {"MIDI and two WAV", {{100, midi, {7}}, {101, wav, {}}, {101, wav, {3}}}, {true, false, true}},
      {"a WAV without trigger frames", {{100, midi, {7}}, {101, wav, {}}}, {true, true}},
  };
  for (const Case& c : cases) {
    SetUp();
    viewer = TPelluxViewer::Create(FileOf(ViewerCopy({{2, packageSection(c.items)}, {1, AnimatedGif(40, 30, 1)}})));
    EXPECT_TRUE(Headless().messages.empty()) << c.what;
    ASSERT_EQ(viewer->MediaCount, c.sounding.size()) << c.what;
    EXPECT_EQ(viewer->Media[2].TriggerCount, 0) << c.what;
    for (size_t s = 1; s <= c.sounding.size(); ++s)
      EXPECT_EQ(viewer->Media[s].Player->Sounding(), c.sounding[s - 1]) << c.what << ", slot " << s;
    EXPECT_EQ(viewer->CurrentMidi, "") << c.what;
    EXPECT_EQ(viewer->CurrentMp3, "") << c.what;
    TearDown();
  }
}

// A frame number listed twice in one slot applies the slot's rule twice:
// a WAV restarts twice, a MIDI already playing is left alone.
TEST_F(FrameSoundTest, FrameListedTwiceAppliesTheRuleTwice) {
  auto c = Run({{101, wav, {2, 2}}, {100, midi, {1, 1}}}, 4, 4);
  EXPECT_EQ(c, (std::vector<Command>{{1, 2, false}, {1, 2, true}, {2, 1, true}, {2, 1, true}}));
}

TEST_F(FrameSoundTest, SendersOtherThanPaintersChangeNothing) {
  viewer = TPelluxViewer::Create(FileOf(ViewerCopy({{2, packageSection({{101, wav, {0}}})}})));
  int commands = 0;
  viewer->OnSoundCommand = [&](int, bool) { ++commands; };
  struct NotAPainter : TThread {
    void Execute() override {}
  } other;
  viewer->OnAnimate(&other);
  viewer->OnAnimate(nullptr);
  EXPECT_EQ(commands, 0);
}

}  // namespace

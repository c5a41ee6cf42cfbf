// Closing the main window: File > Exit in the running loop, and the
// clean-up order (the picture goes before the sounds and their files).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "gif/gif_image.h"
#include "platform/sound/sdl/sdl_sound.h"
#include "platform/ui/application.h"
#include "tests/app/gif_fixtures.h"
#include "tests/app/viewer_fixture.h"
#include "tests/sound/sound_fixtures.h"
#include "tools/lib/archive_writer.h"
#include "tools/lib/media_package_writer.h"

using namespace pellux;

namespace {

bool fileExists(const std::string& path) {
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0;
}

std::vector<uint8_t> packageSection(const std::vector<TPackageItem>& items) {
  TMemoryStream archive;
  WriteArchive(archive, {TArchiveEntry{"p", 0, BuildPackageLayout2(items)}}, TArchiveOptions{});
  return archive.Bytes();
}

class WindowCloseTest : public ViewerTest {
protected:
  void SetUp() override {
    ViewerTest::SetUp();
    platform_sound::UseOfflineOutput();
  }
  // A one-frame picture whose MIDI and WAV sounds start with the window.
  TPelluxViewer& StartWithSounds() {
    std::vector<uint8_t> midi = sound_test::OneNoteMidi(60, 480 * 60);
    std::vector<uint8_t> wav = sound_test::MakeWav(22050, 1, sound_test::Tone(22050, 1, 440, 0.5, 0.5));
    TPelluxViewer& v =
        Start(ViewerCopy({{2, packageSection({{100, midi, {0}}, {101, wav, {0}}})}, {1, AnimatedGif(40, 30, 1)}}));
    EXPECT_TRUE(Headless().messages.empty());
    return v;
  }
};

TEST_F(WindowCloseTest, FileExitEndsTheLoopAndTheWindowCleansUp) {
  TPelluxViewer& v = StartWithSounds();
  ASSERT_EQ(v.MediaCount, 2);
  const std::string midiFile = v.Media[1].Player->FileName;
  ASSERT_TRUE(fileExists(midiFile));
  int loops = 0;
  Headless().onLoop = [&] {
    // The menu's command, as the backend runs it when E&xit is chosen.
    if (++loops == 1) v.Exit1->OnClick(v.Exit1);
    return loops < 100;  // a window that stays open ends the test loop
  };
  Application().Run(v);
  EXPECT_EQ(loops, 1);
  EXPECT_FALSE(v.Visible());
  EXPECT_EQ(v.File1->Items.size(), 1u);
  viewer.reset();
  EXPECT_FALSE(fileExists(midiFile));
}

TEST_F(WindowCloseTest, ThePictureGoesBeforeTheSoundsAndTheirFiles) {
  TPelluxViewer& v = StartWithSounds();
  ASSERT_EQ(v.MediaCount, 2);
  const std::string midiFile = v.Media[1].Player->FileName;
  ASSERT_TRUE(v.Media[1].Player->Sounding());
  struct Seen {
    bool pictureGone = false, midiSounding = false, midiFileThere = false;
  };
  std::vector<Seen> seen;
  // The picture control hears of every change of its graphic; the first
  // that leaves it without one is the picture being freed.
  auto repaint = v.Image1.Picture().OnChange;
  bool freed = false;  // later changes come from the window's own end
  v.Image1.Picture().OnChange = [&, repaint](TPicture* picture) {
    if (!freed) seen.push_back({picture->Graphic() == nullptr, v.Media[1].Player->Sounding(), fileExists(midiFile)});
    freed = freed || picture->Graphic() == nullptr;
    if (repaint) repaint(picture);
  };
  viewer.reset();
  ASSERT_TRUE(freed);
  EXPECT_TRUE(seen.back().pictureGone);
  EXPECT_TRUE(seen.back().midiSounding) << "the MIDI sound was closed before the picture went";
  EXPECT_TRUE(seen.back().midiFileThere) << "the MIDI file was deleted before the picture went";
  EXPECT_FALSE(fileExists(midiFile));
}

}  // namespace

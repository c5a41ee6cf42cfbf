// A sound font carried by the presentation is used for its MIDI sounds when
// no sound font is installed, and goes with the sound files at close.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstring>

#include "app/viewer_parts.h"
#include "gif/gif_image.h"
#include "platform/sound/sdl/sdl_sound.h"
#include "sound/multimm.h"
#include "tests/app/gif_fixtures.h"
#include "tests/app/viewer_fixture.h"
#include "tests/sound/sound_fixtures.h"
#include "tools/lib/archive_writer.h"
#include "tools/lib/media_package_writer.h"
#include "tools/lib/soundfont_writer.h"

using namespace pellux;

namespace ps = platform_sound;

namespace {

std::vector<uint8_t> MidiPackage() {
  TMemoryStream archive;
  std::vector<uint8_t> midi = sound_test::OneNoteMidi(69, 960);  // A4 for a second
  WriteArchive(archive, {TArchiveEntry{"p", 0, BuildPackageLayout2({{mkMidi, midi, {0}}})}}, TArchiveOptions{});
  return archive.Bytes();
}

double Rms(const std::vector<float>& samples) {
  double sum = 0;
  for (float s : samples) sum += double{s} * s;
  return std::sqrt(sum / static_cast<double>(samples.size()));
}

class SoundFontSection : public ViewerTest {
protected:
  void SetUp() override {
    ViewerTest::SetUp();
    ps::UseOfflineOutput();
    ps::SetSoundFontCandidates({});  // nothing installed
  }
  TMyMediaPlayer& Midi() { return *viewer->Media[1].Player; }
};

}  // namespace

TEST_F(SoundFontSection, CarriedFontMakesTheMidiSoundAndLeavesWithTheFiles) {
  Start(ViewerCopy({{5, MakeSineSoundFont()}, {2, MidiPackage()}, {1, AnimatedGif(40, 30, 1)}}));
  ASSERT_EQ(viewer->MediaCount, 1);
  EXPECT_EQ(Midi().LastError, ps::srOk) << Midi().ErrorText();
  std::string font = viewer->Parts().TempDir.Path() + "soundfont.sf2";
  struct stat st {};
  ASSERT_EQ(::stat(font.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // The one-frame picture started the sound during creation.
  std::vector<float> out(2 * 22050);
  ps::RenderOffline(out.data(), 22050);
  EXPECT_GT(Rms(out), 0.02);
  viewer.reset();
  EXPECT_NE(::stat(font.c_str(), &st), 0);
  ps::ShutdownSound();
}

TEST_F(SoundFontSection, AFontAfterTheMediaComesTooLateForItsPlayers) {
  // What the builder never writes: the package's players opened first.
  Start(ViewerCopy({{2, MidiPackage()}, {5, MakeSineSoundFont()}, {1, AnimatedGif(40, 30, 1)}}));
  ASSERT_EQ(viewer->MediaCount, 1);
  EXPECT_EQ(Midi().LastError, ps::srNoSoundFont);
}

TEST_F(SoundFontSection, SomethingElseInTheSectionIsPassedOver) {
  std::vector<uint8_t> otherRiff = MakeSineSoundFont();
  std::memcpy(otherRiff.data() + 8, "WAVE", 4);
  for (const std::vector<uint8_t>& notAFont : {Bytes("not a sound font"), otherRiff, Bytes("RIFF")}) {
    ResetHeadless();
    Start(ViewerCopy({{5, notAFont}, {2, MidiPackage()}, {1, AnimatedGif(40, 30, 2)}}));
    ASSERT_EQ(viewer->MediaCount, 1);
    EXPECT_EQ(Midi().LastError, ps::srNoSoundFont);
    EXPECT_TRUE(Headless().messages.empty());  // no error box: start-up ran to its end
    EXPECT_EQ(viewer->Picture()->Frames().Count(), 2);
    struct stat st {};
    EXPECT_NE(::stat((viewer->Parts().TempDir.Path() + "soundfont.sf2").c_str(), &st), 0) << "written";
    viewer.reset();
  }
}

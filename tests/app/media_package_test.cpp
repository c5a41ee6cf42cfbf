#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "app/viewer_parts.h"
#include "platform/core/errors.h"
#include "platform/sound/sdl/sdl_sound.h"
#include "tests/app/viewer_fixture.h"
#include "tests/sound/sound_fixtures.h"
#include "tests/support/tool_rules.h"
#include "tools/lib/archive_writer.h"
#include "tools/lib/media_package_writer.h"

using namespace pellux;

namespace {

using sound_test::MakeWav;
using sound_test::OneNoteMidi;
using sound_test::Tone;

bool fileExists(const std::string& path) {
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0;
}

class MediaPackageTest : public ViewerTest {
protected:
  void SetUp() override {
    ViewerTest::SetUp();
    platform_sound::UseOfflineOutput();
    viewer = TPelluxViewer::Create(FileOf(ViewerCopy({})));
  }
  TPelluxViewer& V() { return *viewer; }
  void Extract(const std::vector<uint8_t>& package, uint8_t layout) {
    TMemoryStream stream;
    stream.WriteBuffer(package.data(), static_cast<int64_t>(package.size()));
    V().ExtractPellux(stream, layout);
  }
  std::string Temp(const std::string& name) { return V().Parts().TempDir.Path() + name; }

  std::vector<uint8_t> midi = OneNoteMidi(60, 480);
  std::vector<uint8_t> wav = MakeWav(22050, 1, Tone(22050, 1, 880, 0.1, 0.5));
  std::string mp3Bytes() {
    sound_test::TScratchDir dir;
    std::string mp3 = sound_test::EncodeMp3(dir, dir.Write("t.wav", wav), "t.mp3");
    if (mp3.empty()) return {};
    return ReadText(mp3);
  }
  static std::string ReadText(const std::string& path) {
    std::vector<uint8_t> b = ReadWholeFile(path);
    return std::string(b.begin(), b.end());
  }
};

TEST_F(MediaPackageTest, LayoutTwoExampleFillsSlotsOneToThree) {
  std::string mp3 = mp3Bytes();
  if (mp3.empty()) SKIP_WITHOUT_TOOL("no MP3 encoder (lame or sox) installed");
  Extract(BuildPackageLayout2({{100, midi, {0, 10}}, {101, wav, {5}}, {102, Bytes(mp3), {0}}}), 2);
  ASSERT_EQ(V().MediaCount, 3);
  EXPECT_TRUE(V().HasSound);
  EXPECT_EQ(V().Media[1].MediaKind, mkMidi);
  EXPECT_EQ(V().Media[1].MediaName, Temp("bg1.mid"));
  EXPECT_EQ(V().Media[1].TriggerCount, 2);
  EXPECT_EQ(V().Media[1].TriggerFrames[2], 10);
  EXPECT_EQ(V().Media[2].MediaKind, mkWave);
  EXPECT_EQ(V().Media[2].Player->WaveData, wav);
  EXPECT_EQ(V().Media[2].MediaName, "");
  EXPECT_EQ(V().Media[3].MediaName, Temp("mpeg3.mp3"));
  EXPECT_EQ(ReadWholeFile(Temp("bg1.mid")), midi);
  EXPECT_TRUE(fileExists(Temp("mpeg3.mp3")));

  // The private folder and its files are for this user alone.
  struct stat st{};
  ASSERT_EQ(::stat(Temp("bg1.mid").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(V().Parts().TempDir.Path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  std::string folder = V().Parts().TempDir.Path();
  viewer.reset();  // FormDestroy closes the players and removes every file
  EXPECT_FALSE(fileExists(folder + "bg1.mid"));
  EXPECT_FALSE(fileExists(folder));
}

TEST_F(MediaPackageTest, LayoutOneCases) {
  struct Case {
    const char* what;
    std::vector<uint8_t> package;
    int count;
    uint8_t firstKind;
    bool midiFile;
  };
  std::vector<Case> cases = {
      {"lower-case .mid, no WAV", BuildPackageLayout1(".mid", midi, {}, {}), 1, mkMidi, true},
      {"other extension drops the MIDI", BuildPackageLayout1(".txt", midi, wav, {3, 4}), 1, mkWave, false},
      {"WAV without frames is dropped", BuildPackageLayout1(".MID", {}, wav, {}), 0, 0, false},
  };
  for (auto& c : cases) {
    SetUp();
    Extract(c.package, 1);
    EXPECT_EQ(V().MediaCount, c.count) << c.what;
    if (c.count > 0) {
      EXPECT_EQ(V().Media[1].MediaKind, c.firstKind) << c.what;
    }
    EXPECT_EQ(fileExists(Temp("bg.mid")), c.midiFile) << c.what;
    if (c.firstKind == mkMidi) {
      EXPECT_EQ(V().Media[1].TriggerCount, 1);
      EXPECT_EQ(V().Media[1].TriggerFrames[1], 1);
      EXPECT_EQ(V().Media[1].Player->FileName, Temp("bg.mid"));
    }
    if (c.firstKind == mkWave) {
      EXPECT_EQ(V().Media[1].TriggerFrames[2], 4);
    }
    TearDown();
  }
}

TEST_F(MediaPackageTest, LayoutTwoSlotNumbersNameTheFiles) {
  Extract(BuildPackageLayout2({{101, wav, {1}}, {100, midi, {2}}}), 2);
  EXPECT_EQ(V().MediaCount, 2);
  EXPECT_TRUE(fileExists(Temp("bg2.mid")));
  EXPECT_FALSE(fileExists(Temp("bg1.mid")));
}

TEST_F(MediaPackageTest, EmptyLayoutTwoChangesNothing) {
  Extract(BuildPackageLayout2({}), 2);
  EXPECT_EQ(V().MediaCount, 0);
  EXPECT_FALSE(V().HasSound);
}

// Hand-made packages that the builder never writes.
std::vector<uint8_t> item(uint8_t kind, int32_t length, const std::vector<uint8_t>& data,
                          const std::vector<uint16_t>& frames) {
  std::vector<uint8_t> out = {kind};
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(length) >> (8 * i)));
  out.insert(out.end(), data.begin(), data.end());
  out.push_back(static_cast<uint8_t>(frames.size()));
  out.push_back(static_cast<uint8_t>(frames.size() >> 8));
  for (uint16_t f : frames) {
    out.push_back(static_cast<uint8_t>(f));
    out.push_back(static_cast<uint8_t>(f >> 8));
  }
  return out;
}

std::vector<uint8_t> list(uint16_t count, const std::vector<std::vector<uint8_t>>& items) {
  std::vector<uint8_t> out = {static_cast<uint8_t>(count), static_cast<uint8_t>(count >> 8)};
  for (const auto& i : items) out.insert(out.end(), i.begin(), i.end());
  return out;
}

TEST_F(MediaPackageTest, OddItemsAreSkippedOrRefusedWithoutOverreading) {
  std::vector<uint16_t> many(200);
  for (size_t i = 0; i < many.size(); ++i) many[i] = static_cast<uint16_t>(i);
  // Unknown kind skipped with its data and frames; 200 frames keep 128.
  Extract(list(3, {item(55, 3, {1, 2, 3}, {9}), item(101, static_cast<int32_t>(wav.size()), wav, many),
                   item(101, static_cast<int32_t>(wav.size()), wav, {7})}),
          2);
  ASSERT_EQ(V().MediaCount, 2);
  EXPECT_EQ(V().Media[1].TriggerCount, 128);
  EXPECT_EQ(V().Media[1].TriggerFrames[128], 127);
  EXPECT_EQ(V().Media[2].TriggerFrames[1], 7);

  auto framesCutOff = list(1, {item(101, 2, {1, 2}, {1, 2, 3})});
  framesCutOff.resize(framesCutOff.size() - 3);
  struct Bad {
    const char* what;
    std::vector<uint8_t> package;
    uint8_t layout;
  };
  std::vector<Bad> bad = {
      {"length past the end", list(1, {item(101, 0x7FFFFFFF, {1, 2}, {})}), 2},
      {"negative length", list(1, {item(101, -5, {}, {})}), 2},
      {"frames cut off", framesCutOff, 2},
      {"layout-1 MIDI past the end", {4, '.', 'm', 'i', 'd', 0xFF, 0xFF, 0xFF, 0x0F, 1}, 1},
      {"empty", {}, 2},
  };
  for (auto& b : bad) {
    SetUp();
    try {
      Extract(b.package, b.layout);
      ADD_FAILURE() << b.what << ": no error";
    } catch (const EReadError& e) {
      EXPECT_STREQ(e.what(), "Stream read error") << b.what;
    }
    TearDown();
  }
}

TEST_F(MediaPackageTest, LongLayoutOneExtensionIsComparedWhole) {
  std::vector<uint8_t> p = {6, '.', 'M', 'I', 'D', 'I', 'X'};
  auto tail = BuildPackageLayout1("", midi, {}, {});
  p.insert(p.end(), tail.begin() + 1, tail.end());
  Extract(p, 1);
  EXPECT_EQ(V().MediaCount, 0);
  EXPECT_FALSE(fileExists(Temp("bg.mid")));
}

TEST_F(MediaPackageTest, MoreThanThirtyTwoItemsKeepThirtyTwo) {
  std::vector<TPackageItem> items(32, TPackageItem{101, wav, {1}});
  auto p = BuildPackageLayout2(items);
  p[0] = 34;  // two more items after the 32nd
  auto extra = item(101, static_cast<int32_t>(wav.size()), wav, {2});
  p.insert(p.end(), extra.begin(), extra.end());
  p.insert(p.end(), extra.begin(), extra.end());
  Extract(p, 2);
  EXPECT_EQ(V().MediaCount, 32);
}

TEST_F(MediaPackageTest, SecondListReplacesTheFirstAndItsFiles) {
  Extract(BuildPackageLayout2({{100, midi, {0}}, {100, midi, {3}}}), 2);
  ASSERT_TRUE(fileExists(Temp("bg2.mid")));
  Extract(BuildPackageLayout2({{101, wav, {0}}}), 2);
  EXPECT_EQ(V().MediaCount, 1);
  EXPECT_FALSE(fileExists(Temp("bg1.mid")));
  EXPECT_FALSE(fileExists(Temp("bg2.mid")));
}

TEST_F(MediaPackageTest, BadSoundFilesFailOpenAndLeaveNoFile) {
  // An empty MIDI item fails to open; the slot stays counted, with no player.
  try {
    Extract(BuildPackageLayout2({{101, wav, {0}}, {100, {}, {1}}}), 2);
    ADD_FAILURE() << "an empty MIDI file opened";
  } catch (const MyMediaException&) {
  }
  EXPECT_EQ(V().MediaCount, 2);
  EXPECT_EQ(V().Media[2].Player, nullptr);
  EXPECT_FALSE(fileExists(Temp("bg2.mid")));
}

TEST_F(MediaPackageTest, WithoutAPrivateFolderFilesFailButWavWorks) {
  const char* old = std::getenv("TMPDIR");
  std::string saved = old ? old : "";
  ::setenv("TMPDIR", "/nonexistent/pellux", 1);
  SetUp();
  try {
    Extract(BuildPackageLayout2({{101, wav, {0}}, {100, midi, {1}}}), 2);
    ADD_FAILURE() << "MIDI written without a folder";
  } catch (const EFCreateError& e) {
    EXPECT_STREQ(e.what(), "Cannot create file bg2.mid");
  }
  EXPECT_EQ(V().Media[1].MediaKind, mkWave);
  EXPECT_NE(V().Media[1].Player, nullptr);
  if (old) ::setenv("TMPDIR", saved.c_str(), 1); else ::unsetenv("TMPDIR");
}

// A package section says the presentation has sound whatever its package
// held, and forgets the MIDI sound started last; ExtractPellux alone does
// neither (see EmptyLayoutTwoChangesNothing).
TEST_F(MediaPackageTest, PackageSectionSetsHasSoundAndClearsTheCurrentMidi) {
  TMemoryStream archive;
  WriteArchive(archive, {TArchiveEntry{"p", 0, BuildPackageLayout2({})}}, TArchiveOptions{});
  viewer = TPelluxViewer::Create(FileOf(ViewerCopy({{2, archive.Bytes()}})));
  EXPECT_TRUE(Headless().messages.empty());
  EXPECT_EQ(V().MediaCount, 0);
  EXPECT_TRUE(V().HasSound);
  // Creation again, with a MIDI name left from a frame.
  V().CurrentMidi = Temp("bg1.mid");
  V().FormCreate(viewer.get());
  EXPECT_EQ(V().CurrentMidi, "");
  EXPECT_TRUE(V().HasSound);
}

TEST_F(MediaPackageTest, LayoutOneRegistersNothingWhenEverySlotIsTaken) {
  Extract(BuildPackageLayout2(std::vector<TPackageItem>(32, TPackageItem{101, wav, {1}})), 2);
  ASSERT_EQ(V().MediaCount, 32);
  Extract(BuildPackageLayout1(".mid", midi, wav, {4}), 1);
  EXPECT_EQ(V().MediaCount, 32);
  EXPECT_FALSE(fileExists(Temp("bg.mid")));
  EXPECT_EQ(V().Media[32].TriggerFrames[1], 1);  // still the list's last WAV
}

TEST_F(MediaPackageTest, OtherLayoutsOnlyRewindTheStream) {
  const std::vector<uint8_t> package = BuildPackageLayout2({{100, midi, {0}}, {101, wav, {1}}});
  for (uint8_t layout : {0, 3, 255}) {
    SetUp();
    TMemoryStream stream;
    stream.WriteBuffer(package.data(), static_cast<int64_t>(package.size()));
    V().ExtractPellux(stream, layout);
    EXPECT_EQ(stream.Position(), 0) << int(layout);
    EXPECT_EQ(V().MediaCount, 0) << int(layout);
    EXPECT_FALSE(V().HasSound) << int(layout);
    EXPECT_FALSE(fileExists(Temp("bg1.mid"))) << int(layout);
    TearDown();
  }
}

}  // namespace

// What build, package and hide check before they write: refusals of what the
// viewer cannot show, warnings about what it will show otherwise, --strict.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/sound/sound_fixtures.h"
#include "tests/support/tool_rules.h"
#include "tests/tools/pack_fixtures.h"
#include "tests/tools/run_command.h"
#include "tools/lib/archive_writer.h"
#include "tools/lib/hidden_writer.h"
#include "tools/lib/media_package_writer.h"

using namespace pellux;
namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

class PackChecks : public testing::Test {
protected:
  void SetUp() override {
    gif3 = tmp.Write("three.gif", AnimatedGif(3));
    gif1 = tmp.Write("one.gif", AnimatedGif(1));
    wav = AsText(sound_test::MakeWav(8000, 1, sound_test::Tone(8000, 1, 440, 0.02, 0.3)));
    mid = AsText(sound_test::OneNoteMidi(60, 48));
    wavPath = tmp.Write("beep.wav", wav);
    midPath = tmp.Write("tune.mid", mid);
    // Only a path: nothing is created there, so a test can tell from its existence whether build
    // wrote anything.
    show = tmp.path + "/show";
  }
  // An archive of a layout-2 package, made without the command's checks.
  std::string Archive(const std::string& name, const std::vector<TPackageItem>& items) const {
    TMemoryStream archive;
    // Both overloads store the package as the archive's single entry under this name. This one
    // builds layout 2 from a list of items, each made of a kind, the contents and the trigger
    // frames.
    WriteArchive(archive, {TArchiveEntry{"pellux.pkg", 0, BuildPackageLayout2(items)}}, TArchiveOptions{});
    return tmp.Write(name, AsText(archive.Bytes()));
  }
  // Takes a finished package, which lets a test supply one in layout 1.
  std::string Archive(const std::string& name, const std::vector<uint8_t>& package) const {
    TMemoryStream archive;
    WriteArchive(archive, {TArchiveEntry{"pellux.pkg", 0, package}}, TArchiveOptions{});
    return tmp.Write(name, AsText(archive.Bytes()));
  }
  // A copy of the 3-frame picture with a package hidden in it.
  std::string HiddenGif(const std::string& name, const std::string& archive, int layout) const {
    hidden_writer::HideOptions options;
    options.bitsPerSample = 4;
    // The layout is recorded beside the hidden data, so it has to match the package inside the
    // archive: 2 for archives made from items, 1 for one made by BuildPackageLayout1.
    options.packageKind = uint16_t(layout);
    return tmp.Write(name, AsText(hidden_writer::HideInGif(Bytes(AnimatedGif(3, 160, 120)),
                                                           Bytes(ReadText(archive)), options)));
  }

  TTempFolder tmp;
  std::string gif3, gif1, wav, mid, wavPath, midPath, show;
};

TEST_F(PackChecks, RefusesWhatTheViewerCannotShowNamingTheFileAndWritesNothing) {
  const std::string text = tmp.Write("notes.gif", "just some text");
  const std::string empty = tmp.Write("empty.gif", "");
  // 16 pixels are a valid picture, but too few for the search for a hidden package, and the viewer
  // refuses such a file.
  const std::string tiny = tmp.Write("tiny.gif", AnimatedGif(1, 4, 4));
  const std::string cut = tmp.Write("cut.gif", AnimatedGif(3).substr(0, 30));
  // Kind 100 means MIDI, 101 WAV and 102 MP3. The contents here are a WAV, so the stated kind is
  // wrong.
  const std::string wavAsMidi = Archive("wav-as-midi.arc", {{100, Bytes(wav), {0}}});
  // Losing the last 6 bytes leaves the header whole: the sound is still recognised as MIDI and
  // fails only when it is opened.
  const std::string brokenMidi = Archive("broken-midi.arc", {{100, Bytes(mid.substr(0, mid.size() - 6)), {0}}});
  const std::string notArchive = tmp.Write("junk.arc", "not an archive at all");
  // The picture and the archive are both well formed; the fault lies in the sound, so the check
  // must unpack the hidden package to find it.
  const std::string hiddenBad = HiddenGif("hidden-bad.gif", Archive("mp3-wav.arc", {{102, Bytes(wav), {1}}}), 2);

  struct Case {
    std::vector<std::string> args;
    // Part of the expected message; many stop in mid-sentence so that the rest of the wording can
    // change.
    std::string says;
  } cases[] = {
      {{"--gif", text}, text + ": the viewer cannot show this picture: File is not supported (the viewer shows"},
      {{"--gif", empty}, empty + ": the viewer cannot show this picture: Stream read error (the file is empty"},
      {{"--gif", tiny}, "This GIF file doesn't have an enough space (the picture has too few pixels"},
      {{"--gif", cut}, cut + ": the viewer cannot show this picture: "},
      {{"--gif", gif3, "--media", wavAsMidi}, "--media " + wavAsMidi + " sound 1: given as MIDI, but it is a WAV sound"},
      {{"--gif", gif3, "--media", brokenMidi}, "cannot open this MIDI sound: MIDI file is damaged"},
      {{"--gif", gif3, "--media", notArchive}, notArchive + ": the archive does not restore"},
      {{"--gif", hiddenBad}, "hidden package sound 1: given as MP3, but it is a WAV sound"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"build", "-o", show};
    args.insert(args.end(), c.args.begin(), c.args.end());
    CommandResult r = RunPack(args);
    EXPECT_EQ(r.status, 1) << c.says;
    EXPECT_NE(r.errors.find("pellux-pack: build: "), std::string::npos) << r.errors;
    EXPECT_NE(r.errors.find(c.says), std::string::npos) << r.errors;
    // The checks must come before the output file is opened. It also lets the cases share one
    // output path, as none leaves a file behind.
    EXPECT_FALSE(fs::exists(show)) << c.says;
  }
}

TEST_F(PackChecks, PackageRefusesASoundWhoseContentsAreNotItsKind) {
  sound_test::TScratchDir encoded;
  const std::string mp3 = sound_test::EncodeMp3(encoded, wavPath, "x.mp3");
  std::string mp3Copy = mp3.empty() ? "" : tmp.Write("song.mp3", ReadText(mp3));
  struct Case {
    std::vector<std::string> args;
    std::string says;
  } cases[] = {
      {{"--midi", wavPath + "@0"}, wavPath + ": given as MIDI, but it is a WAV sound"},
      {{"--wav", midPath + "@0"}, midPath + ": given as WAV, but it is a MIDI sound"},
      {{"--mp3", tmp.Write("t.txt", "hello") + "@0"}, "given as MP3, but it is not a MIDI, WAV or MP3 sound"},
      {{"--wav", mp3Copy + "@0"}, mp3Copy + ": given as WAV, but it is an MP3 sound"},
  };
  for (const Case& c : cases) {
    if (c.args[1].front() == '@') continue;  // no MP3 encoder here
    std::vector<std::string> args = {"package", "-o", tmp.path + "/s.arc"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    CommandResult r = RunPack(args);
    EXPECT_EQ(r.status, 1) << c.says;
    EXPECT_NE(r.errors.find(c.says), std::string::npos) << r.errors;
    EXPECT_FALSE(fs::exists(tmp.path + "/s.arc"));
  }
  if (mp3.empty()) SKIP_WITHOUT_TOOL("no MP3 encoder (lame or sox): an MP3 given as WAV was not tried");
}

TEST_F(PackChecks, WarnsAboutWhatTheViewerWillDoOtherwiseAndStrictRefusesIt) {
  const std::string late = Archive("late.arc", {{100, Bytes(mid), {0, 5}}, {101, Bytes(wav), {}}});
  const std::string wide = tmp.Write("wide.gif", AnimatedGif(1, 2400, 200));
  const std::string huge = tmp.Write("huge.gif", AnimatedGif(1, 2400, 1400));
  gif_writer::TGifBuilder undecoded;
  undecoded.Header().ScreenWithColors(64, 48, {{0, 0, 0}, {255, 255, 255}});
  undecoded.ImageDescriptor(0, 0, 64, 48).ImageData(12, {1, 2, 3}).Trailer();
  const std::string black = tmp.Write("black.gif", AsText(undecoded.Take()));
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> says;
  } cases[] = {
      {{"--author", "A"}, {"no --gif: the presentation shows only a black window"}},
      {{"--gif", gif3, "--media", late},
       {"slot 1 (--media " + late + " sound 1, MIDI): trigger frame 5 never comes (the picture's frames are 0 to 2)",
        "slot 2 (--media " + late + " sound 2, WAV) has no trigger frame: it never plays"}},
      {{"--gif", gif3, "--homepage", "ftp://example.com/"}, {"--homepage \"ftp://example.com/\": the viewer opens only"}},
      {{"--gif", gif3, "--homepage", "http://a b/"}, {"clicking it will open nothing"}},
      {{"--gif", gif3, "--author", std::string(300, 'a')}, {"--author is 300 bytes; the viewer shows only the first 255"}},
      {{"--gif", wide}, {"the picture is 2400 x 200, larger than a common 1920 x 1080 screen",
                         "the picture is not stretched: it is drawn centred and cut off"}},
      {{"--gif", huge}, {"the picture is stretched (squeezed) to fit it"}},
      {{"--gif", black}, {"frame 0 has an LZW code size of 12 or more", "shows it black, without a message"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"build", "-o", show};
    args.insert(args.end(), c.args.begin(), c.args.end());
    CommandResult r = RunPack(args);
    EXPECT_EQ(r.status, 0) << c.says[0] << r.errors;
    EXPECT_NE(r.errors.find("pellux-pack: warning: "), std::string::npos) << r.errors;
    for (const std::string& text : c.says) EXPECT_NE(r.errors.find(text), std::string::npos) << r.errors;
    EXPECT_TRUE(fs::exists(show));
    fs::remove(show);

    args.push_back("--strict");
    r = RunPack(args);
    EXPECT_EQ(r.status, 1) << c.says[0];
    EXPECT_NE(r.errors.find("refused under --strict"), std::string::npos) << r.errors;
    EXPECT_FALSE(fs::exists(show)) << c.says[0];
  }
}

TEST_F(PackChecks, GoodInputBuildsWithoutAWord) {
  const std::string sounds = Archive("good.arc", {{100, Bytes(mid), {0, 2}}, {101, Bytes(wav), {1}}});
  // In a picture of one frame every sound plays at start-up, frames or not.
  const std::string anyFrames = Archive("any.arc", {{100, Bytes(mid), {}}, {101, Bytes(wav), {7}}});
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"--gif", gif3, "--media", sounds, "--homepage", "www.example.com", "--author", "Ann Example"},
           {"--gif", gif1, "--media", anyFrames, "--homepage", "https://example.com/a?b=c"},
           // Raw sections are the road for deliberately broken presentations.
           {"--section", "1:" + tmp.Write("raw.gif", "deliberately broken"), "--section",
            "4:" + tmp.Write("raw.txt", "ftp://x y"), "--section", "2:" + tmp.Write("raw.arc", "junk")}}) {
    std::vector<std::string> all = {"build", "-o", show, "--strict"};
    all.insert(all.end(), args.begin(), args.end());
    CommandResult r = RunPack(all);
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(r.errors, "");
  }
}

TEST_F(PackChecks, CountsTheSlotsOfSectionAndHiddenPackagesAsTheViewerFillsThem) {
  // 31 sounds leave one of the viewer's 32 slots free. The hidden package below brings two more,
  // so its MIDI takes slot 32 and its WAV is dropped.
  std::vector<TPackageItem> many(31, TPackageItem{101, Bytes(wav), {0}});
  const std::string media = Archive("many.arc", many);
  // Layout 1 appends its MIDI (as bg.mid) and its WAV after the section's slots.
  const std::string appended =
      HiddenGif("appended.gif", Archive("one.arc", BuildPackageLayout1(".mid", Bytes(mid), Bytes(wav), {2})), 1);
  // The picture is named before the media here, yet the section's sounds still take the first
  // slots: the order of the options does not decide it.
  CommandResult r = RunPack({"build", "-o", show, "--gif", appended, "--media", media});
  // A dropped sound is worth a warning only, so the build succeeds.
  EXPECT_EQ(r.status, 0) << r.errors;
  EXPECT_NE(r.errors.find("the viewer has 32 sound slots; these sounds are dropped: hidden package sound 2"),
            std::string::npos)
      << r.errors;
  // Inspect has to reach the same slots from the finished file as build did from its options.
  CommandResult shown = RunPack({"inspect", show});
  EXPECT_NE(shown.output.find("slot 32: MIDI, " + std::to_string(mid.size()) +
                              " bytes, hidden package sound 1, played from bg.mid, frames 1"),
            std::string::npos)
      << shown.output;
  EXPECT_NE(shown.output.find("dropped (past slot 32): hidden package sound 2"), std::string::npos) << shown.output;

  // Layout 2 starts again at slot 1: the section's sounds never play.
  const std::string replacing = HiddenGif("replacing.gif", Archive("two.arc", {{100, Bytes(mid), {0}}}), 2);
  r = RunPack({"build", "-o", show, "--media", media, "--gif", replacing});
  EXPECT_EQ(r.status, 0) << r.errors;
  EXPECT_NE(r.errors.find("the sounds of --media " + media + " (replaced by hidden package) never play"),
            std::string::npos)
      << r.errors;
  shown = RunPack({"inspect", show});
  EXPECT_NE(shown.output.find("slot 1: MIDI, " + std::to_string(mid.size()) +
                              " bytes, hidden package sound 1, played from bg1.mid"),
            std::string::npos)
      << shown.output;
  // The hidden package holds a single sound, so slot 1 is the only one left; the section's other
  // 30 sounds must not linger in the slots after it.
  EXPECT_EQ(shown.output.find("slot 2:"), std::string::npos) << shown.output;
}

}  // namespace

// pellux-pack's command-line conventions, and extract as the inverse of build.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/about_dialog.h"
#include "tests/sound/sound_fixtures.h"
#include "tests/tools/pack_fixtures.h"
#include "tests/tools/run_command.h"
#include "tools/lib/label_font.h"

using namespace pellux;
namespace fs = std::filesystem;

namespace {

const char* const kCommands[] = {"archive", "build",   "export",  "extract", "extract-hidden", "hide",   "inspect",
                                 "package", "play",    "preview", "render",         "restore", "view"};

TEST(PackCli, EveryCommandAnswersHelpAndVersion) {
  for (const char* command : kCommands) {
    for (const char* flag : {"-h", "--help"}) {
      CommandResult r = RunPack({command, flag});
      EXPECT_EQ(r.status, 0) << command << " " << flag;
      // rfind with position 0 can match only at the start, so this demands that the output begins
      // with the usage line.
      EXPECT_EQ(r.output.rfind(std::string("usage: pellux-pack ") + command, 0), 0u) << r.output;
    }
    CommandResult v = RunPack({command, "--version"});
    EXPECT_EQ(v.status, 0) << command;
    EXPECT_EQ(v.output.rfind("pellux-pack 1.1b", 0), 0u) << v.output;
  }
  EXPECT_EQ(RunPack({"--version"}).status, 0);
  EXPECT_EQ(RunPack({"--help"}).status, 0);
}

TEST(PackCli, ExitStatusIsTwoForUsageOneForFailureWithCommandFileAndReason) {
  TTempFolder tmp;
  const std::string gif = tmp.Write("pic.gif", AnimatedGif(2));
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string says;
  } cases[] = {
      {{}, 2, ""},
      {{"frobnicate"}, 2, "pellux-pack: unknown command 'frobnicate'"},
      {{"build", "-o", tmp.path + "/x", "--colour", "red"}, 2, "pellux-pack: build: unknown option '--colour'\nusage:"},
      {{"render", gif}, 2, "pellux-pack: render: render needs a GIF file and an output folder"},
      {{"build", "-o"}, 2, "pellux-pack: build: -o needs a value"},
      {{"build", "--strict=yes", "-o", tmp.path + "/x"}, 2, "--strict takes no value"},
      {{"build", "-o", tmp.path + "/x", "--gif", tmp.path + "/aero.gif"}, 1,
       "pellux-pack: build: " + tmp.path + "/aero.gif: No such file or directory"},
      {{"extract-hidden", gif, tmp.path + "/data"}, 1, "This file does not contain fish (no data is hidden in this GIF)"},
      {{"restore", gif, tmp.path + "/data"}, 1, "(the archive is damaged or is not an archive the viewer restores)"},
      {{"play", tmp.Write("notes.txt", "hi")}, 1, "Device not assigned (the sound's kind is unknown"},
      {{"inspect", tmp.path}, 1, "pellux-pack: inspect: " + tmp.path + ": Is a directory"},
  };
  for (const Case& c : cases) {
    CommandResult r = RunPack(c.args);
    EXPECT_EQ(r.status, c.status) << c.says << "\n" << r.errors;
    EXPECT_NE(r.errors.find(c.says), std::string::npos) << r.errors;
  }
  EXPECT_FALSE(fs::exists(tmp.path + "/data"));
}

TEST(PackCli, OptionsTakeEqualsDashDashEndsThemAndDashIsStandardInput) {
  TTempFolder tmp;
  const std::string gif = tmp.Write("-pic.gif", AnimatedGif(2));
  CommandResult built = RunPack({"build", "-o", tmp.path + "/show", "--gif=" + gif, "--author=A=B"});
  ASSERT_EQ(built.status, 0) << built.errors;
  CommandResult shown = RunPack({"inspect", tmp.path + "/show"});
  EXPECT_NE(shown.output.find("author: \"A=B\""), std::string::npos) << shown.output;

  const fs::path before = fs::current_path();
  fs::current_path(tmp.path);
  CommandResult plain = RunPack({"inspect", "--", "-pic.gif"});
  fs::current_path(before);
  EXPECT_EQ(plain.status, 0) << plain.errors;
  EXPECT_NE(plain.output.find("-pic.gif: no payload"), std::string::npos) << plain.output;

  CommandResult piped = RunPack({"inspect", "-"}, RunLimits::Input(ReadText(tmp.path + "/show")));
  EXPECT_EQ(piped.status, 0) << piped.errors;
  EXPECT_NE(piped.output.find("author: \"A=B\""), std::string::npos) << piped.output;
}

TEST(PackExtract, GivesBackWhatBuildPackedByteForByte) {
  TTempFolder tmp;
  const std::string gif = tmp.Write("pic.gif", AnimatedGif(4));
  const std::string mid = AsText(sound_test::OneNoteMidi(64, 96));
  const std::string wav = AsText(sound_test::MakeWav(8000, 1, sound_test::Tone(8000, 1, 660, 0.05, 0.3)));
  tmp.Write("a.mid", mid);
  tmp.Write("b.wav", wav);
  const std::string author = std::string("Ann \xE9 \x01 ", 8), homepage = "https://example.com/show";
  ASSERT_EQ(RunPack({"package", "-o", tmp.path + "/s.arc", "--midi", tmp.path + "/a.mid@0,3", "--wav",
                     tmp.path + "/b.wav@2"})
                .status,
            0);
  const std::string font = std::string("RIFF\x04\0\0\0sfbk", 12);
  CommandResult built = RunPack({"build", "-o", tmp.path + "/show", "--gif", gif, "--media", tmp.path + "/s.arc",
                                 "--author", author, "--homepage", homepage, "--soundfont", tmp.Write("gm.sf2", font)});
  ASSERT_EQ(built.status, 0) << built.errors;

  const std::string out = tmp.path + "/back";
  CommandResult r = RunPack({"extract", tmp.path + "/show", out});
  ASSERT_EQ(r.status, 0) << r.errors;
  EXPECT_EQ(ReadText(out + "/picture.gif"), ReadText(gif));
  EXPECT_EQ(ReadText(out + "/author.txt"), author);
  EXPECT_EQ(ReadText(out + "/homepage.txt"), homepage);
  EXPECT_EQ(ReadText(out + "/soundfont.sf2"), font);
  EXPECT_EQ(ReadText(out + "/media-1.arc"), ReadText(tmp.path + "/s.arc"));
  EXPECT_EQ(ReadText(out + "/media-1-sound-01.mid"), mid);
  EXPECT_EQ(ReadText(out + "/media-1-sound-02.wav"), wav);
  EXPECT_EQ(ReadText(out + "/sounds.tsv"),
            "# file\tkind\ttrigger frames\tfrom\tpackage argument\n"
            "media-1-sound-01.mid\tMIDI\t0,3\tmedia section 1 (layout 2)\t--midi media-1-sound-01.mid@0,3\n"
            "media-1-sound-02.wav\tWAV\t2\tmedia section 1 (layout 2)\t--wav media-1-sound-02.wav@2\n");

  // One item alone, to standard output.
  CommandResult one = RunPack({"extract", tmp.path + "/show", "--item", "media-1-sound-01.mid", "-o", "-"});
  EXPECT_EQ(one.status, 0) << one.errors;
  EXPECT_EQ(one.output, mid);
  // A used folder is refused; --force replaces only extract's own files.
  tmp.Write("back/mine.txt", "keep");
  EXPECT_EQ(RunPack({"extract", tmp.path + "/show", out}).status, 1);
  EXPECT_EQ(RunPack({"extract", tmp.path + "/show", out, "--force"}).status, 0);
  EXPECT_EQ(ReadText(out + "/mine.txt"), "keep");
}

TEST(PackBuild, TextsAreStoredInWindows1252AndShownBackAsGiven) {
  TTempFolder tmp;
  const std::string gif = tmp.Write("pic.gif", AnimatedGif(2));
  const RunLimits utf8 = RunLimits::Environment({"LC_ALL=C.UTF-8"});
  struct Case {
    std::string given, stored, warning;
  } cases[] = {
      {"J\u00fcrgen Gr\u00f6\u00df", "J\xFCrgen Gr\xF6\xDF", ""},
      {"\u20ac \u2013 \u201cx\u201d", "\x80 \x96 \x93x\x94", ""},
      {"a\u0151b\u65e5\u0151", "a?b??", "U+0151 '\u0151' has no Windows-1252 form"},
      {"Ann \xE9", "Ann \xE9", "not valid in the command line's character set"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    const std::string show = tmp.path + "/show";
    CommandResult built = RunPack(
        {"build", "-o", show, "--gif", gif, "--author", c.given, "--homepage", "https://example.org/\u00fc"}, utf8);
    ASSERT_EQ(built.status, 0) << built.errors;
    EXPECT_EQ(built.errors.find(c.warning) != std::string::npos, true) << built.errors;
    if (c.warning.empty()) {
      EXPECT_EQ(built.errors, "");
    }
    CommandResult r = RunPack({"extract", show, tmp.path + "/back/", "--force"}, utf8);
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(ReadText(tmp.path + "/back/author.txt"), c.stored);
    EXPECT_EQ(ReadText(tmp.path + "/back/homepage.txt"), "https://example.org/\xFC");
    EXPECT_NE(r.output.find(tmp.path + "/back/author.txt: "), std::string::npos) << r.output;
    if (c.warning.empty()) {
      // Shown back as it was given; a text outside Windows-1252 is refused
      // under --strict, and a section's bytes stay as they are.
      EXPECT_NE(RunPack({"inspect", show}, utf8).output.find("author: \"" + c.given + "\""), std::string::npos);
    } else {
      EXPECT_EQ(RunPack({"build", "-o", tmp.path + "/strict", "--gif", gif, "--author", c.given, "--strict"}, utf8)
                    .status,
                1);
    }
  }
  const std::string raw = tmp.Write("author.txt", "J\u00fcrgen");
  ASSERT_EQ(RunPack({"build", "-o", tmp.path + "/raw", "--gif", gif, "--section", "3:" + raw}).status, 0);
  ASSERT_EQ(RunPack({"extract", tmp.path + "/raw", tmp.path + "/raw-back"}).status, 0);
  EXPECT_EQ(ReadText(tmp.path + "/raw-back/author.txt"), "J\u00fcrgen");
}

TEST(PackBuild, WarnsWhenTheAboutDialogCutsATextNamingWhatIsCut) {
  const auto font = OpenLabelFont(false);
  if (!font) GTEST_SKIP() << "no label font here";
  TTempFolder tmp;
  const std::string gif = tmp.Write("pic.gif", AnimatedGif(2));
  const std::string homepage = "https://pellux-viewer.example/demo/and/a/longer/path";
  CommandResult built = RunPack({"build", "-o", tmp.path + "/show", "--viewer", ViewerBinary(), "--gif", gif,
                                 "--author", "Ann", "--homepage", homepage});
  ASSERT_EQ(built.status, 0) << built.errors;
  const std::string start = "pellux-pack: warning: --homepage \"" + homepage + "\": the About dialog shows " +
                            std::to_string(kAboutTextWidth) + " of its " + std::to_string(font->Width(homepage)) +
                            " pixels (" + font->Name() + ", as the Linux viewer draws it); \"";
  ASSERT_EQ(built.errors.rfind(start, 0), 0u) << built.errors;
  EXPECT_EQ(built.errors.find("--author"), std::string::npos) << built.errors;
  // What is named as cut is the end of the text from the first character
  // that does not fit whole.
  const size_t quote = built.errors.find("\" is cut\n", start.size());
  ASSERT_NE(quote, std::string::npos) << built.errors;
  const std::string cut = built.errors.substr(start.size(), quote - start.size());
  ASSERT_FALSE(cut.empty());
  ASSERT_EQ(homepage.compare(homepage.size() - cut.size(), cut.size(), cut), 0) << cut;
  const std::string shown = homepage.substr(0, homepage.size() - cut.size());
  EXPECT_LE(font->Width(shown), kAboutTextWidth);
  EXPECT_GT(font->Width(shown + cut[0]), kAboutTextWidth);
}

TEST(PackExtract, GetsTheSoundsHiddenInAPicture) {
  TTempFolder tmp;
  const std::string mid = AsText(sound_test::OneNoteMidi(64, 96));
  tmp.Write("a.mid", mid);
  ASSERT_EQ(RunPack({"package", "-o", tmp.path + "/s.arc", "--midi", tmp.path + "/a.mid@1"}).status, 0);
  const std::string carrier = tmp.Write("carrier.gif", AnimatedGif(3, 160, 120));
  CommandResult hidden =
      RunPack({"hide", carrier, tmp.path + "/s.arc", "-o", tmp.path + "/hidden.gif", "--bits", "4"});
  ASSERT_EQ(hidden.status, 0) << hidden.errors;
  CommandResult r = RunPack({"extract", tmp.path + "/hidden.gif", tmp.path + "/back"});
  ASSERT_EQ(r.status, 0) << r.errors;
  EXPECT_EQ(ReadText(tmp.path + "/back/hidden.arc"), ReadText(tmp.path + "/s.arc"));
  EXPECT_EQ(ReadText(tmp.path + "/back/hidden-sound-01.mid"), mid);
  EXPECT_NE(ReadText(tmp.path + "/back/sounds.tsv").find("hidden-sound-01.mid\tMIDI\t1\thidden package (layout 2)"),
            std::string::npos);
}

}  // namespace

// pellux-pack's command-line conventions, and extract as the inverse of build.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/sound/sound_fixtures.h"
#include "tests/tools/pack_fixtures.h"
#include "tests/tools/run_command.h"

using namespace pellux;
namespace fs = std::filesystem;

namespace {

const char* const kCommands[] = {"archive", "build",   "export-page", "extract", "extract-hidden", "hide",   "inspect",
                                 "package", "play",    "preview", "render",         "restore"};

TEST(PackCli, EveryCommandAnswersHelpAndVersion) {
  for (const char* command : kCommands) {
    for (const char* flag : {"-h", "--help"}) {
      CommandResult r = RunPack({command, flag});
      EXPECT_EQ(r.status, 0) << command << " " << flag;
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
  TempFolder tmp;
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
  TempFolder tmp;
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
  TempFolder tmp;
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

TEST(PackExtract, GetsTheSoundsHiddenInAPicture) {
  TempFolder tmp;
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

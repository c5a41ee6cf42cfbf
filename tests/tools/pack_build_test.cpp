#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "tests/tools/run_command.h"

using namespace pellux;

namespace {

TEST(PackBuild, InspectListsExactlyTheSectionsGiven) {
  TTempFolder tmp;
  std::string gif = tmp.Write("pic.gif", std::string("GIF89a\x40\x01\xF0\x00\x00\x00\x00;", 14));
  std::string extra = tmp.Write("extra.bin", std::string(10, 'x'));
  std::string out = tmp.path + "/show";
  CommandResult built = RunPack({"build", "-o", out, "--viewer", ViewerBinary(), "--author", "Ann", "--section", "1:" + gif,
                                 "--section", "7:" + extra, "--homepage", "http://a.b/"});
  ASSERT_EQ(built.status, 0) << built.output;
  // The closing lines are for whoever passes the copy on.
#if defined(__x86_64__)
  EXPECT_NE(built.output.find("x86-64 program"), std::string::npos) << built.output;
#endif
  EXPECT_NE(built.output.find("chmod +x show"), std::string::npos) << built.output;
  CommandResult shown = RunPack({"inspect", out});
  ASSERT_EQ(shown.status, 0) << shown.output;
  const std::string& o = shown.output;
  EXPECT_NE(o.find("sections: 4"), std::string::npos) << o;
  EXPECT_NE(o.find("section 0: kind 3, 3 bytes\n  author: \"Ann\""), std::string::npos) << o;
  EXPECT_NE(o.find("section 1: kind 1, 14 bytes\n  GIF89a, logical screen 320 x 240"), std::string::npos) << o;
  EXPECT_NE(o.find("section 2: kind 7, 10 bytes"), std::string::npos) << o;
  EXPECT_NE(o.find("section 3: kind 4, 11 bytes\n  homepage: \"http://a.b/\""), std::string::npos) << o;
  EXPECT_EQ(o.find("section 4"), std::string::npos) << o;
}

TEST(PackBuild, SoundFontGoesBeforeEveryOtherSection) {
  TTempFolder tmp;
  std::string gif = tmp.Write("pic.gif", std::string("GIF89a\x40\x01\xF0\x00\x00\x00\x00;", 14));
  std::string font = tmp.Write("bank.sf2", std::string("RIFF\x04\0\0\0sfbk", 12));
  std::string out = tmp.path + "/show";
  CommandResult built =
      RunPack({"build", "-o", out, "--viewer", ViewerBinary(), "--section", "1:" + gif, "--soundfont", font});
  ASSERT_EQ(built.status, 0) << built.errors;
  CommandResult shown = RunPack({"inspect", out});
  EXPECT_NE(shown.output.find("section 0: kind 5, 12 bytes\n  sound font"), std::string::npos) << shown.output;
  EXPECT_NE(shown.output.find("section 1: kind 1, 14 bytes"), std::string::npos) << shown.output;
}

TEST(PackBuild, ErrorsGoToStderrWithNonZeroExit) {
  TTempFolder tmp;
  std::string notFont = tmp.Write("font.sf2", "RIFF....WAVE");
  struct Case {
    std::vector<std::string> args;
    std::string says;
  };
  std::vector<Case> cases = {
      {{"build", "-o", tmp.path + "/x", "--gif", tmp.path + "/missing.gif"},
       "pellux-pack: build: " + tmp.path + "/missing.gif: No such file or directory"},
      {{"build", "--gif"}, "--gif needs a value"},
      {{"build", "-o", tmp.path + "/x", "--section", "300:" + tmp.path}, "outside 0..255"},
      {{"build"}, "-o OUT is required"},
      {{"build", "-o", tmp.path + "/x", "--soundfont", notFont}, "not a SoundFont 2 file"},
      {{"inspect", tmp.path + "/nothing"}, "pellux-pack: inspect: " + tmp.path + "/nothing: No such file or directory"},
      {{"inspect", tmp.path}, tmp.path + ": Is a directory"},
  };
  for (const auto& c : cases) {
    CommandResult r = RunPack(c.args);
    EXPECT_NE(r.status, 0) << c.says;
    EXPECT_NE(r.errors.find(c.says), std::string::npos) << r.errors;
  }
}

TEST(PackBuild, PresentationsCarryTheViewerWithoutDebugInformation) {
  TTempFolder tmp;
  const std::string show = tmp.path + "/show";
  CommandResult built = RunPack({"build", "-o", show, "--section", "1:" + tmp.Write("x.gif", "GIF89a")});
  ASSERT_EQ(built.status, 0) << built.errors;
  const std::string bytes = ReadText(show);
  EXPECT_EQ(bytes.find(".debug_info"), std::string::npos) << "a presentation carries the viewer's debug information";
  EXPECT_EQ(bytes.compare(0, 4, "\x7f" "ELF"), 0);
}

// Sanitizer builds make the viewer several times larger: no size limit there.
#ifndef PELLUX_SANITIZED
TEST(PackBuild, TheDemoPresentationStaysSmall) {
  const std::string demo = std::string(PELLUX_BUILD_DIR) + "/demo/pellux-demo";
  struct stat info {};
  ASSERT_EQ(stat(demo.c_str(), &info), 0) << demo;
  EXPECT_LE(info.st_size, 2 * 1024 * 1024) << "the demo presentation is " << info.st_size << " bytes";
}
#endif

// Enough of a PE image for its headers: DOS stub pointer, signature, file
// header, optional header magic and subsystem.
std::string PeHeaders(uint16_t machine, uint16_t magic, uint16_t subsystem, size_t peAt = 0x80) {
  // 24 bytes are the 4-byte signature and the 20-byte file header; 96 bytes of optional header
  // follow, enough to hold the subsystem at offset 68.
  std::string image(peAt + 24 + 96, '\0');
  image[0] = 'M', image[1] = 'Z';
  // Only the low two bytes of the header pointer are written, so peAt must stay below 0x10000.
  image[0x3C] = char(peAt & 0xFF), image[0x3D] = char(peAt >> 8);
  image.replace(peAt, 4, std::string("PE\0\0", 4));
  image[peAt + 4] = char(machine & 0xFF), image[peAt + 5] = char(machine >> 8);
  image[peAt + 24] = char(magic & 0xFF), image[peAt + 25] = char(magic >> 8);
  // The subsystem sits at offset 68 in both PE32 and PE32+, so one line serves both. Only its low
  // byte is stored, which is enough for values such as 2 and 3.
  image[peAt + 24 + 68] = char(subsystem);
  return image;
}

TEST(PackBuild, InspectTellsWhichSystemTheViewerIsForAndBuildTakesOnlyAViewer) {
  TTempFolder tmp;
  std::string gif = tmp.Write("pic.gif", std::string("GIF89a\x40\x01\xF0\x00\x00\x00\x00;", 14));
  // Program headers with the viewer's window class inside stand for viewers.
  const std::string viewerMark = "PelluxViewer";
  std::string truncatedPe = PeHeaders(0x14C, 0x10B, 2).substr(0, 0x60) + viewerMark;
  struct Case {
    std::string viewer;
    std::string says;  // by inspect, or by build when it refuses
    bool refused;
  };
  const Case cases[] = {
      {ViewerBinary(), "viewer: Linux ELF ", false},
      {tmp.Write("gui.exe", PeHeaders(0x14C, 0x10B, 2) + viewerMark), "viewer: Windows PE32 i386 GUI program\n", false},
      {tmp.Write("console.exe", PeHeaders(0x14C, 0x10B, 3) + viewerMark), "viewer: Windows PE32 i386 console program\n",
       false},
      {tmp.Write("wide.exe", PeHeaders(0x8664, 0x20B, 2) + viewerMark), "viewer: Windows PE32+ x86-64 GUI program\n",
       false},
      {tmp.Write("cut.exe", truncatedPe), "not a Pellux viewer (unknown executable format without", true},
      {tmp.Write("text", "just some words, no program " + viewerMark), "not a Pellux viewer (unknown executable format", true},
      {tmp.Write("other.exe", PeHeaders(0x14C, 0x10B, 2)), "not a Pellux viewer (Windows PE32 i386 GUI program", true},
      {PackBinary(), "not a Pellux viewer (Linux ELF ", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.viewer);
    std::string out = tmp.path + "/presentation";
    CommandResult built = RunPack({"build", "-o", out, "--viewer", c.viewer, "--section", "1:" + gif});
    if (c.refused) {
      EXPECT_EQ(built.status, 1);
      EXPECT_NE(built.errors.find("--viewer " + c.viewer + ": " + c.says), std::string::npos) << built.errors;
      continue;
    }
    ASSERT_EQ(built.status, 0) << built.errors;
    // A copy of a Windows viewer wants a name that Windows starts.
    const bool windows = c.says.find("Windows") != std::string::npos;
    EXPECT_EQ(built.errors.find(out + ": a presentation for Windows; without a name ending in .exe") !=
                  std::string::npos,
              windows)
        << built.errors;
    CommandResult shown = RunPack({"inspect", out});
    EXPECT_NE(shown.output.find(c.says), std::string::npos) << shown.output;
  }
  CommandResult named = RunPack({"build", "-o", tmp.path + "/show.EXE", "--viewer", tmp.path + "/gui.exe", "--section",
                                 "1:" + gif});
  EXPECT_EQ(named.status, 0);
  EXPECT_EQ(named.errors, "");
}

TEST(PackBuild, BareFileHasNoPayload) {
  TTempFolder tmp;
  std::string plain = tmp.Write("plain", "just bytes");
  CommandResult r = RunPack({"inspect", plain});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.output.find("no payload"), std::string::npos);
}

}  // namespace

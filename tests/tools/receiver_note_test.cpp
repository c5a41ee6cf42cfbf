/*
 * Checks the text ReceiverNote makes from a file's path and its first bytes. Two helpers build
 * minimal ELF and PE headers by hand, and one table pairs each path and header with phrases the
 * note must contain and phrases it must not.
 */
#include "tools/lib/receiver_note.h"

#include <gtest/gtest.h>

using namespace pellux;

namespace {

// A 64-bit little-endian ELF header with only the identification and machine filled in. Machine
// 183 is stored low byte first, as B7 00.
std::vector<uint8_t> elfHead(uint16_t machine) {
  std::vector<uint8_t> head(64, 0);
  head[0] = 0x7F, head[1] = 'E', head[2] = 'L', head[3] = 'F', head[4] = 2, head[5] = 1;
  head[18] = static_cast<uint8_t>(machine), head[19] = static_cast<uint8_t>(machine >> 8);
  return head;
}

// The word at 0x3C points to the PE signature at 0x80. The optional header follows 4 signature and
// 20 file header bytes later, at 0x98, with the subsystem 68 bytes into it.
std::vector<uint8_t> peHead() {
  std::vector<uint8_t> head(0x200, 0);
  head[0] = 'M', head[1] = 'Z', head[0x3C] = 0x80;
  head[0x80] = 'P', head[0x81] = 'E', head[0x84] = 0x4C, head[0x85] = 0x01;  // i386
  head[0x98] = 0x0B, head[0x99] = 0x01, head[0x98 + 68] = 2;                  // PE32, GUI
  return head;
}

TEST(ReceiverNote, NamesTheSystemAndHowToMakeALinuxCopyRunnable) {
  struct Case {
    const char* what;
    std::string path;
    std::vector<uint8_t> head;
    std::vector<std::string> present, absent;
  };
  // The chmod advice names only the last part of the path, quoted when the shell needs it.
  const Case cases[] = {
      {"x86-64 viewer", "out/show", elfHead(62),
       {"out/show: a presentation for Linux desktops", "x86-64", "'chmod +x show'", "run as a program"}, {"Windows"}},
      {"another machine", "show", elfHead(183), {"AArch64", "chmod +x show"}, {"x86-64"}},
      {"name the shell would split", "/tmp/my show's", elfHead(62), {"chmod +x 'my show'\\''s'"}, {}},
      {"Windows viewer", "show.exe", peHead(), {"show.exe: a presentation for Windows (Windows PE32 i386 GUI program)"},
       {"chmod", "Linux"}},
      {"neither", "x", {'#', '!'}, {"x: a presentation (unknown executable format)"}, {"chmod"}},
      {"header cut short", "x", {0x7F, 'E', 'L', 'F'}, {"unknown executable format"}, {"chmod"}},
  };
  for (const Case& c : cases) {
    const std::string note = ReceiverNote(c.path, c.head);
    for (const std::string& text : c.present) EXPECT_NE(note.find(text), std::string::npos) << c.what << ":\n" << note;
    for (const std::string& text : c.absent) EXPECT_EQ(note.find(text), std::string::npos) << c.what << ":\n" << note;
  }
}

}  // namespace

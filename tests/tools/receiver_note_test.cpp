#include "tools/lib/receiver_note.h"

#include <gtest/gtest.h>

using namespace pellux;

namespace {

std::vector<uint8_t> elfHead(uint8_t byteOrder, uint16_t machine) {
  std::vector<uint8_t> head(64, 0);
  head[0] = 0x7F, head[1] = 'E', head[2] = 'L', head[3] = 'F', head[4] = 2, head[5] = byteOrder;
  head[18] = byteOrder == 2 ? static_cast<uint8_t>(machine >> 8) : static_cast<uint8_t>(machine);
  head[19] = byteOrder == 2 ? static_cast<uint8_t>(machine) : static_cast<uint8_t>(machine >> 8);
  return head;
}

TEST(ReceiverNote, NamesTheComputerAndHowToMakeTheCopyRunnable) {
  struct Case {
    const char* what;
    std::string path;
    std::vector<uint8_t> head;
    std::vector<std::string> present, absent;
  };
  const Case cases[] = {
      {"x86-64 viewer", "out/show", elfHead(1, 62),
       {"out/show: a presentation for Linux", "x86-64", "'chmod +x show'", "run as a program"}, {"Windows"}},
      {"big-endian header", "show", elfHead(2, 183), {"64-bit ARM", "chmod +x show"}, {"x86-64"}},
      {"name the shell would split", "/tmp/my show's", elfHead(1, 62), {"chmod +x 'my show'\\''s'"}, {}},
      {"Windows viewer", "show.exe", {'M', 'Z', 0x90, 0}, {"show.exe: a presentation for Windows"},
       {"chmod", "Linux"}},
      {"neither", "x", {'#', '!'}, {"x: a presentation.\n"}, {"chmod"}},
      {"header cut short", "x", {0x7F, 'E', 'L', 'F'}, {"x: a presentation.\n"}, {"chmod"}},
  };
  for (const Case& c : cases) {
    const std::string note = ReceiverNote(c.path, c.head);
    for (const std::string& text : c.present) EXPECT_NE(note.find(text), std::string::npos) << c.what << ":\n" << note;
    for (const std::string& text : c.absent) EXPECT_EQ(note.find(text), std::string::npos) << c.what << ":\n" << note;
  }
}

}  // namespace

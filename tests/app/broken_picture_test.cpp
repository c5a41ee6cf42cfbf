// Pictures whose read fails part way: start-up shows the read error, the
// first paint fails too (the one frame has no colour table), and the viewer
// shows that error once and goes on.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "gif/gif_image.h"
#include "tests/app/viewer_fixture.h"

using namespace pellux;

namespace {

// A 1x1 screen without a colour table, one 1x1 frame, then an extension
// label no class is registered for.
const std::vector<uint8_t> kUnknownExtensionAfterFrame = {
    'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0,   // screen, no table
    0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0,                     // one 1x1 frame
    2, 2, 0x44, 0x01, 0,                                 // clear, 0, end
    0x21, 0x99, 1, 0, 0,                                 // unknown extension
    0x3B};
// The same picture without the extension: it reads whole, and the reader
// of hidden data fills the global table, so it draws.
const std::vector<uint8_t> kSameWithoutExtension = {
    'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, 0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0, 0x3B};

struct Case {
  std::string name;
  std::vector<uint8_t> gif;
  std::string startupBox;
  std::string paintBox;  // empty: the picture draws
};

class BrokenPictureTest : public ViewerTest {
protected:
  void ExpectShownOnceAndGoesOn(const Case& c);
};

void BrokenPictureTest::ExpectShownOnceAndGoesOn(const Case& c) {
  TPelluxViewer& v = Start(ViewerCopy({{1, c.gif}}));
  ASSERT_EQ(Headless().messages.size(), 1u) << c.name;
  EXPECT_EQ(Headless().messages[0].text, c.startupBox) << c.name;
  ASSERT_NE(v.Picture(), nullptr) << c.name;
  v.Show();
  ServiceGuiRequests();
  std::vector<std::string> boxes;
  for (const auto& m : Headless().messages) boxes.push_back(m.text);
  std::vector<std::string> expected{c.startupBox};
  if (!c.paintBox.empty()) expected.push_back(c.paintBox);
  EXPECT_EQ(boxes, expected) << c.name;
  for (size_t i = 1; i < Headless().messages.size(); ++i) {
    EXPECT_EQ(Headless().messages[i].kind, TMsgDlgKind::mtError) << c.name;
    EXPECT_EQ(Headless().messages[i].caption, "Pellux Executable Viewer") << c.name;
  }
  // Exposed again: no second box; the window keeps its design size.
  v.Image1.Paint();
  ServiceGuiRequests();
  EXPECT_EQ(Headless().messages.size(), expected.size()) << c.name;
  EXPECT_EQ(v.ClientWidth(), kDesignClientWidth) << c.name;
  if (!c.paintBox.empty()) {
    ASSERT_NE(v.Image1.Pixels(), nullptr);
    EXPECT_EQ(v.Image1.Pixels()[(kDesignClientHeight / 2) * v.Image1.Width + kDesignClientWidth / 2], 0u) << c.name;
  }
  // The viewer goes on: a key still closes it.
  v.HandleKeyPress('q');
  EXPECT_FALSE(v.Visible()) << c.name;
}

TEST_F(BrokenPictureTest, FirstPaintOfAPictureWithoutColoursShowsTheErrorOnce) {
  const Case cases[] = {
      {"unknown extension after a frame without colours", kUnknownExtensionAfterFrame, "Unknown extension type.",
       "No global or local color table defined."},
      {"the same without the extension", kSameWithoutExtension, "This GIF file doesn't have an enough space.", ""},
  };
  for (const Case& c : cases) {
    SetUp();
    ExpectShownOnceAndGoesOn(c);
    TearDown();
  }
}

TEST_F(BrokenPictureTest, BrokenCorpusPicturesShowTheirErrorsAndGoOn) {
  const std::filesystem::path broken = std::filesystem::path(PELLUX_CORPUS_DIR) / "broken";
  if (!std::filesystem::is_directory(broken)) GTEST_SKIP() << "corpus not found at " << broken;
  auto read = [&](const char* name) {
    std::ifstream in(broken / name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  };
  const Case cases[] = {
      {"libnsgif-afl-000350.gif", read("libnsgif-afl-000350.gif"), "Unknown extension type.",
       "No global or local color table defined."},
      {"libnsgif-afl-000371.gif", read("libnsgif-afl-000371.gif"), "Circular decoder table entry.",
       "No global or local color table defined."},
  };
  for (const Case& c : cases) {
    ASSERT_FALSE(c.gif.empty()) << c.name;
    SetUp();
    ExpectShownOnceAndGoesOn(c);
    TearDown();
  }
}

}  // namespace

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/about_dialog.h"
#include "gif/gif_image.h"
#include "platform/os/services.h"
#include "platform/ui/keys.h"
#include "tests/app/gif_fixtures.h"
#include "tests/app/viewer_fixture.h"

using namespace pellux;

namespace {

// The picture area grows to hold the picture in each direction where it is
// smaller, and never shrinks.
TEST_F(ViewerTest, WindowGrowsUntilThePictureAreaHoldsThePicture) {
  struct Case {
    int width, height;
    int areaWidth, areaHeight;
  };
  const Case cases[] = {
      {640, 480, 640, 480},
      {100, 100, kDesignClientWidth, kDesignClientHeight},
      {392, 291, kDesignClientWidth, kDesignClientHeight},  // exactly the area
      {300, 292, kDesignClientWidth, 292},                  // one row more than the area, less than the outer height
      {393, 200, 393, kDesignClientHeight},                 // one column more than the area
      {400, 323, 400, 323},                                 // as large as the outer size
  };
  for (const Case& c : cases) {
    SetUp();
    TPelluxViewer& v = Start(ViewerCopy({{1, AnimatedGif(c.width, c.height, 2)}}));
    EXPECT_EQ(v.Image1.Width, c.areaWidth) << c.width << "x" << c.height;
    EXPECT_EQ(v.Image1.Height, c.areaHeight) << c.width << "x" << c.height;
    EXPECT_EQ(v.Width, c.areaWidth + 8);
    EXPECT_EQ(v.Height, c.areaHeight + 32);
    EXPECT_EQ(v.Picture()->PaintOptions(), 95);
    TearDown();
  }
}

TEST_F(ViewerTest, PictureSlightlyTallerThanTheAreaIsShownWhole) {
  const std::filesystem::path file =
      std::filesystem::path(PELLUX_CORPUS_DIR) / "image-gif" / "samples" / "gifplayer-muybridge.gif";
  if (!std::filesystem::exists(file)) GTEST_SKIP() << "corpus picture not found: " << file;
  std::ifstream in(file, std::ios::binary);
  TPelluxViewer& v = Start(ViewerCopy({{1, std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {})}}));
  ASSERT_EQ(v.Picture()->GetHeight(), 298);
  v.Activate();
  EXPECT_FALSE(v.Image1.Stretch);
  EXPECT_EQ(v.Image1.DestRect(), Rect(0, 0, 472, 298));
}

// The screen caps the window, so larger pictures meet the stretch rule.
TEST_F(ViewerTest, StretchDecision) {
  struct Case {
    int width, height;
    bool stretched;
  };
  const Case cases[] = {
      {392, 291, false},  // exactly the client area
      {402, 301, true},   // larger both ways
      {402, 200, false},  // wider only
      {402, 291, false},  // wider, equal height
  };
  for (const Case& c : cases) {
    SetUp();
    Headless().workArea = Rect(0, 0, kDesignClientWidth + 8, kDesignClientHeight + 32);
    TPelluxViewer& v = Start(ViewerCopy({{1, AnimatedGif(c.width, c.height, 1)}}));
    ASSERT_EQ(v.Image1.Width, kDesignClientWidth);
    v.Activate();
    EXPECT_EQ(v.Image1.Stretch, c.stretched) << c.width << "x" << c.height;
    // Later activations keep an earlier stretch when only one side is larger.
    if (!c.stretched) {
      v.Image1.Stretch = true;
      v.Activate();
      bool fits = c.width <= 392 && c.height <= 291;
      EXPECT_EQ(v.Image1.Stretch, !fits) << c.width << "x" << c.height;
    }
    TearDown();
  }
}

TEST_F(ViewerTest, DestinationRectangleIsCentredWithNegativeOffsets) {
  Headless().workArea = Rect(0, 0, 400, 323);
  TPelluxViewer& v = Start(ViewerCopy({{1, AnimatedGif(501, 100, 1)}}));
  EXPECT_EQ(v.Image1.DestRect(), Rect(-54, 95, 447, 195));  // (392-501)/2 truncates toward zero
  v.Image1.Stretch = true;
  EXPECT_EQ(v.Image1.DestRect(), Rect(0, 0, 392, 291));
}

TEST(KeyRule, WhichKeysProduceACharacter) {
  struct Case {
    TKeyEvent key;
    char produced;
  };
  const Case cases[] = {
      {{vkEscape, "\x1b", 0, false}, 27}, {{'Q', "q", 0, false}, 'q'},    {{'7', "7", 0, false}, '7'},
      {{vkReturn, "\r", 0, false}, 13},   {{vkSpace, " ", 0, false}, ' '}, {{vkBack, "\b", 0, false}, 8},
      {{vkTab, "\t", 0, false}, 9},       {{'C', "", ssCtrl, false}, 3},  {{vkLeft, "", 0, false}, 0},
      {{vkF5, "", 0, false}, 0},          {{'F', "f", ssAlt, false}, 0},  {{'A', "a", 0, true}, 0},
      {{16, "", ssShift, false}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(CharacterOf(c.key), c.produced) << c.key.key;
}

// Keys go in the way the backends deliver them: key-down, then the
// character the key produces.
TEST_F(ViewerTest, AnyCharacterClosesTheWindow) {
  struct Case {
    TKeyEvent key;
    bool closes;
  };
  const Case cases[] = {
      {{vkEscape, "\x1b", 0, false}, true}, {{'Q', "q", 0, false}, true},  {{vkReturn, "\r", 0, false}, true},
      {{vkLeft, "", 0, false}, false},     {{vkF5, "", 0, false}, false}, {{'F', "f", ssAlt, false}, false},
      {{16, "", ssShift, false}, false},
  };
  for (const Case& c : cases) {
    SetUp();
    TPelluxViewer& v = Start(ViewerCopy({}));
    v.Show();
    ASSERT_TRUE(v.Visible());
    v.HandleKeyEvent(c.key);
    EXPECT_EQ(v.Visible(), !c.closes) << c.key.key;
    TearDown();
  }
}

class AboutTest : public ViewerTest {
protected:
  TGIFProperties& Open(const std::vector<TPayloadSectionData>& sections) {
    Start(ViewerCopy(sections));
    about = std::make_unique<TGIFProperties>();
    viewer->AboutDialog = about.get();
    Headless().onModal = [this](TForm& form) {
      shownAuthor = about->AuthorName.Caption();
      shownHomePage = about->HomePage.Caption();
      EXPECT_EQ(&form, about.get());
      EXPECT_EQ(form.Caption, "GIF Properties");
    };
    viewer->About1Click(nullptr);
    return *about;
  }
  void TearDown() override {
    viewer.reset();
    about.reset();
    ViewerTest::TearDown();
  }
  std::unique_ptr<TGIFProperties> about;
  std::string shownAuthor, shownHomePage;
};

TEST_F(AboutTest, ShowsThePayloadTextsTrimmed) {
  TGIFProperties& a = Open({{3, Bytes(" \tAnn \xE9\r\n")}, {4, Bytes("\x01https://ann.example/ ")}});
  EXPECT_EQ(shownAuthor, "Ann \xE9");  // bytes above 127 are text, not control characters
  EXPECT_EQ(shownHomePage, "https://ann.example/");
  EXPECT_EQ(a.ClientWidth(), 351);
  EXPECT_EQ(a.ClientHeight(), 81);
  EXPECT_EQ(a.SpeedButton1.Hint, "Visit Author Web");
  EXPECT_EQ(a.SpeedButton1.GlyphRGB.size(), 40u * 40 * 3);
  EXPECT_EQ(a.Label3.FontColor, clBlue);
  a.SpeedButton1.Click();
  a.Label3.Click();
  EXPECT_EQ(Headless().openedAddresses, (std::vector<std::string>{"https://ann.example/", kDefaultHomePage}));
}

TEST_F(AboutTest, WithoutPayloadShowsTheBuiltInTexts) {
  std::vector<uint8_t> bare(64, 1);
  viewer = TPelluxViewer::Create(FileOf(bare));
  about = std::make_unique<TGIFProperties>();
  viewer->AboutDialog = about.get();
  viewer->About1Click(nullptr);
  EXPECT_EQ(about->AuthorName.Caption(), kDefaultAuthorText);
  EXPECT_EQ(about->HomePage.Caption(), kDefaultHomePage);
}

TEST_F(AboutTest, HomePageButtonNeedsMoreThanSevenCharacters) {
  struct Case {
    std::string homepage;
    std::vector<std::string> opened;
  };
  const std::vector<Case> cases = {
      {"www.a.b", {}},                  // 7 characters: nothing
      {"www.a.bc", {"http://www.a.bc"}},  // 8: opened
      {"", {}},
      {"mailto:someone@example.org", {}},  // long enough, but not a web address
  };
  for (const Case& c : cases) {
    SetUp();
    TGIFProperties& a = Open({{4, Bytes(c.homepage)}});
    a.SpeedButton1.Click();
    EXPECT_EQ(Headless().openedAddresses, c.opened) << c.homepage;
    TearDown();
  }
}

TEST_F(AboutTest, EscapeClosesTheDialog) {
  Start(ViewerCopy({}));
  TGIFProperties a;
  a.Show();
  int other = vkF1;
  a.FormKeyDown(&a, other, 0);
  EXPECT_TRUE(a.Visible());
  a.HandleKeyDown(vkEscape, 0);
  EXPECT_FALSE(a.Visible());
}

}  // namespace

namespace {

// A carrier the hidden data reader refuses ends start-up after the picture
// was read: design size, default paint options, no frame handler, and the
// picture still draws (through its own render bitmap).
TEST_F(ViewerTest, RefusedCarrierKeepsThePictureAsDesigned) {
  gif_writer::TGifBuilder tiny;
  tiny.Header("GIF89a").ScreenWithColors(4, 4, {{9, 9, 9}, {200, 0, 0}}).Frame(0, 0, 4, 4, std::vector<uint8_t>(16, 1), 2).Trailer();
  TPelluxViewer& v = Start(ViewerCopy({{1, tiny.Take()}}));
  ASSERT_EQ(Headless().messages.size(), 1u);
  EXPECT_EQ(Headless().messages[0].text, "This GIF file doesn't have an enough space.");
  ASSERT_NE(v.Picture(), nullptr);
  EXPECT_EQ(v.Picture()->Frames().Count(), 1);
  EXPECT_EQ(v.Picture()->PaintOptions(), kDefaultPaintOptions);
  EXPECT_FALSE(v.Picture()->OnBeforeFrame);
  EXPECT_EQ(v.ClientWidth(), kDesignClientWidth);
  v.Show();
  // Centred 4 x 4 picture of colour 1 on the black window.
  const uint32_t* pixels = v.Image1.Pixels();
  ASSERT_NE(pixels, nullptr);
  int x = (kDesignClientWidth - 4) / 2 + 1, y = (kDesignClientHeight - 4) / 2 + 1;
  EXPECT_EQ(pixels[y * v.Image1.Width + x] & 0xFFFFFF, 0xC80000u);
  EXPECT_EQ(pixels[0] & 0xFFFFFF, 0u);
}

// A still's bitmap is built while the window is made, before its canvas
// exists, and the decoded pixels are gone by then: the three are never held
// together. The first paint draws from that bitmap.
TEST_F(ViewerTest, AStillIsBuiltBeforeItsCanvasAndKeepsNoDecodedPixels) {
  std::vector<uint8_t> indices(64 * 48);
  for (size_t i = 0; i < indices.size(); ++i) indices[i] = (i / 64) % 2;  // rows of colours 0 and 1
  gif_writer::TGifBuilder still;
  still.Header("GIF89a").ScreenWithColors(64, 48, {{9, 9, 9}, {200, 0, 0}}).Frame(0, 0, 64, 48, indices, 2).Trailer();
  TPelluxViewer& v = Start(ViewerCopy({{1, still.Take()}}));
  ASSERT_TRUE(Headless().messages.empty());
  ASSERT_EQ(v.Picture()->Frames().Count(), 1);
  const TGIFSubImage& frame = *v.Picture()->Frames().SubImages(0);
  EXPECT_NE(frame.Bitmap, nullptr);
  EXPECT_EQ(frame.PixelData(), nullptr);
  EXPECT_EQ(v.Image1.Pixels(), nullptr) << "the canvas came before the bitmap";
  v.Show();
  const uint32_t* pixels = v.Image1.Pixels();
  ASSERT_NE(pixels, nullptr);
  const int left = (kDesignClientWidth - 64) / 2, top = (kDesignClientHeight - 48) / 2;
  EXPECT_EQ(pixels[(top + 1) * v.Image1.Width + left + 5] & 0xFFFFFF, 0xC80000u);
  EXPECT_EQ(pixels[(top + 2) * v.Image1.Width + left + 5] & 0xFFFFFF, 0x090909u);
  EXPECT_TRUE(Headless().messages.empty());
}

}  // namespace

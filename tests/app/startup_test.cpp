#include <gtest/gtest.h>

#include "app/program_windows.h"
#include "app/viewer_form.h"
#include "gif/gif_image.h"
#include "hidden/fish_image.h"
#include "platform/core/errors.h"
#include "tests/app/viewer_fixture.h"

using namespace pellux;

namespace {

TEST_F(ViewerTest, BareViewerSaysFileAccessDeniedOnceAndKeepsDefaults) {
  std::vector<uint8_t> bare(1000, 0x11);
  TPelluxViewer& v = Start(bare);
  ASSERT_EQ(Headless().messages.size(), 1u);
  EXPECT_EQ(Headless().messages[0].text, "File access denied");
  EXPECT_EQ(Headless().messages[0].caption, "Pellux Executable Viewer");
  EXPECT_EQ(Headless().messages[0].kind, TMsgDlgKind::mtPlain);
  EXPECT_TRUE(v.PayloadMissing);
  EXPECT_EQ(v.AuthorText, kDefaultAuthorText);
  EXPECT_EQ(v.HomePageText, kDefaultHomePage);
  EXPECT_EQ(v.GifStream, nullptr);
  EXPECT_EQ(v.ClientWidth(), kDesignClientWidth);
  EXPECT_EQ(v.ClientHeight(), kDesignClientHeight);
}

TEST_F(ViewerTest, ProgramEntryMakesTheMainWindowFirstThenTheAboutDialogHidden) {
  TProgramWindows windows = CreateProgramWindows(FileOf(ViewerCopy({{3, Bytes("Ann")}})));
  // The first window made is the application's main window.
  EXPECT_EQ(Application().MainForm(), windows.Viewer.get());
  EXPECT_EQ(windows.Viewer->AuthorText, "Ann") << "the creation read the payload";
  ASSERT_NE(windows.About, nullptr);
  EXPECT_EQ(windows.Viewer->AboutDialog, windows.About.get());
  EXPECT_FALSE(windows.About->Visible());
  EXPECT_TRUE(Headless().shownForms.empty());
  windows.Viewer.reset();
  windows.About.reset();
}

TEST_F(ViewerTest, EmptyDirectoryKeepsDefaultsAndDesignSize) {
  TPelluxViewer& v = Start(ViewerCopy({}));
  EXPECT_TRUE(Headless().messages.empty());
  EXPECT_FALSE(v.PayloadMissing);
  EXPECT_FALSE(v.HasSound);
  EXPECT_EQ(v.AuthorText, kDefaultAuthorText);
  EXPECT_EQ(v.GifStream, nullptr);
  // An empty picture is attached all the same, shared with the hidden reader.
  ASSERT_NE(v.Picture(), nullptr);
  EXPECT_TRUE(v.Picture()->GetEmpty());
  EXPECT_EQ(v.Picture()->Frames().Count(), 0);
  EXPECT_EQ(v.FishImage()->Carrier(), v.Picture());
  EXPECT_EQ(v.Picture()->PaintOptions(), kDefaultPaintOptions);
  EXPECT_EQ(v.Width, kDesignClientWidth + 8);
  EXPECT_EQ(v.Height, kDesignClientHeight + 32);
}

TEST_F(ViewerTest, SecondGifSectionIsKept) {
  TPelluxViewer& v = Start(ViewerCopy({{1, Bytes("first")}, {1, Bytes("second!")}}));
  ASSERT_NE(v.GifStream, nullptr);
  EXPECT_EQ(v.GifStream->Position(), 0);
  EXPECT_EQ(std::string(v.GifStream->Bytes().begin(), v.GifStream->Bytes().end()), "second!");
  // Those bytes are no GIF: the hidden reader refuses them in the exception box.
  ASSERT_EQ(Headless().messages.size(), 1u);
  EXPECT_EQ(Headless().messages[0].text, "File is not supported.");
  EXPECT_EQ(Headless().messages[0].caption, "Pellux Executable Viewer");
  EXPECT_EQ(Headless().messages[0].kind, TMsgDlgKind::mtError);
}

TEST_F(ViewerTest, TextSectionsReplaceDefaultsByteForByte) {
  struct Case {
    std::vector<TPayloadSectionData> sections;
    std::string author, homepage;
  };
  std::string withZero("a\0b\x93", 4);
  std::vector<Case> cases = {
      {{{3, Bytes("Alice")}}, "Alice", kDefaultHomePage},
      {{{3, {}}}, "", kDefaultHomePage},
      {{{3, Bytes(withZero)}, {4, Bytes("http://x.org")}}, withZero, "http://x.org"},
      {{{4, std::vector<uint8_t>(300, 'h')}}, kDefaultAuthorText, std::string(255, 'h')},
      {{{7, Bytes("ignored")}, {3, Bytes("after")}}, "after", kDefaultHomePage},
  };
  for (auto& c : cases) {
    SetUp();
    TPelluxViewer& v = Start(ViewerCopy(c.sections));
    EXPECT_FALSE(v.PayloadMissing);
    EXPECT_EQ(v.AuthorText, c.author);
    EXPECT_EQ(v.HomePageText, c.homepage);
    EXPECT_TRUE(Headless().messages.empty());
    TearDown();
  }
}

// A payload whose directory or sections reach past the file takes the
// missing-payload road instead of allocating what the bytes claim.
TEST_F(ViewerTest, DamagedDirectoryCountsAsMissingPayload) {
  auto withTrailer = [](std::vector<uint8_t> body, uint32_t offset) {
    body.push_back(0x88);
    body.push_back(0x32);
    for (int i = 0; i < 4; ++i) body.push_back(static_cast<uint8_t>(offset >> (8 * i)));
    return body;
  };
  std::vector<uint8_t> image(100, 0);
  // Directory offset past the end.
  std::vector<std::vector<uint8_t>> files;
  files.push_back(withTrailer(image, 5000));
  // One section claiming 0x7FFFFFFF bytes.
  auto huge = image;
  huge.insert(huge.end(), {1, 1, 0xFF, 0xFF, 0xFF, 0x7F, 'G', 'I', 'F'});
  files.push_back(withTrailer(huge, 100));
  // Section count larger than what follows.
  auto shortDir = image;
  shortDir.insert(shortDir.end(), {3, 3, 1, 0, 0, 0, 'x'});
  files.push_back(withTrailer(shortDir, 100));
  for (auto& file : files) {
    SetUp();
    TPelluxViewer& v = Start(file);
    EXPECT_TRUE(v.PayloadMissing);
    ASSERT_EQ(Headless().messages.size(), 1u);
    EXPECT_EQ(Headless().messages[0].text, "File access denied");
    TearDown();
  }
}

TEST_F(ViewerTest, ExceptionInCreationGoesToTheExceptionBox) {
  viewer = TPelluxViewer::Create([]() -> std::unique_ptr<TStream> { throw EFOpenError("Cannot open file /proc/self/exe"); });
  ASSERT_EQ(Headless().messages.size(), 1u);
  EXPECT_EQ(Headless().messages[0].text, "Cannot open file /proc/self/exe.");
  EXPECT_EQ(Headless().messages[0].caption, "Pellux Executable Viewer");
  EXPECT_EQ(Headless().messages[0].kind, TMsgDlgKind::mtError);
  EXPECT_EQ(TApplication::ExceptionBoxText("Ends with a stop."), "Ends with a stop.");
}

}  // namespace

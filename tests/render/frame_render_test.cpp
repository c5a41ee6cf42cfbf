// Frame bitmaps, masks, palettes and the progress of a build.
#include <gtest/gtest.h>

#include "gif/gif_extension_blocks.h"
#include "tests/render/render_fixture.h"

using namespace pellux;

using namespace render_test;

namespace {
// Exercises how a frame builds, caches and drops its bitmap, mask and palette, and what it reports
// meanwhile. Most tests load a planned GIF, take a frame and call AcquireBitmap, which finds the
// palette, fills the rows and derives the mask, then look at the cached handles. Progress goes
// through the picture's OnProgress handler, and one test records it in this struct. The last test
// adds building ahead, where the presence of that handler decides whether a silent build is
// allowed.
struct Progress {
  TGIFObject* sender;
  TProgressStage stage;
  int percent;
  bool redraw;
  std::string message;
};

}  // namespace

namespace {
// One frame of the given size, indices 0, 1, 2 over and over, 2 transparent.
std::unique_ptr<TGIFImage> loadPatternFrame(uint16_t width, uint16_t height) {
  GifPlan plan;
  plan.width = width, plan.height = height;
  FramePlan f{0, 0, width, height};
  f.delay = 0, f.transparent = 2;
  // Pixel (x, y) holds (y * width + x) % 3, which the tests recompute to know what to expect.
  for (int i = 0; i < width * height; ++i) f.pixels.push_back(uint8_t(i % 3));
  plan.frames = {f};
  return LoadGif(plan);
}
}  // namespace

TEST(FrameBitmap, BuildsIndicesPaletteAndMaskTogether) {
  auto image = loadPatternFrame(17, 2);
  TGIFSubImage& frame = *image->Frames().SubImages(0);
  EXPECT_TRUE(frame.MaskPending);
  TBitmap* bitmap = frame.AcquireBitmap();
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(bitmap, frame.AcquireBitmap()) << "built once, then cached";
  EXPECT_FALSE(frame.MaskPending);
  EXPECT_EQ(bitmap->PixelFormat(), pf8bit);
  EXPECT_EQ(bitmap->ScanLine(1)[0], 2);  // pixel (0, 1) is index 17 % 3
  EXPECT_EQ(bitmap->Canvas().Pixel(1, 0), MakeColor(255, 0, 0));
  ASSERT_TRUE(frame.MaskAvailable());
  BITMAP info{};
  ASSERT_TRUE(GetBitmapInfo(frame.Mask, &info));
  EXPECT_EQ(info.bmBitsPixel, 1);
  auto* mask = LookupGdiObjectAs<TBitmapObject>(frame.Mask);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 17; ++x) EXPECT_EQ(mask->BitAt(x, y), (y * 17 + x) % 3 == 2) << x << "," << y;
}

TEST(FrameBitmap, MasksOnlyTransparentIndicesThatOccur) {
  struct Case {
    int transparent;
    bool expectMask;
  };
  // Index 3 is declared transparent but occurs in no pixel, -1 declares none, and 1 occurs twice.
  // The last alone yields a mask.
  for (Case c : {Case{3, false}, Case{-1, false}, Case{1, true}}) {
    SCOPED_TRACE(c.transparent);
    GifPlan plan;
    FramePlan f{0, 0, 2, 2, {0, 1, 2, 1}};
    f.delay = 0, f.transparent = c.transparent;
    plan.frames = {f};
    auto image = LoadGif(plan);
    TGIFSubImage& frame = *image->Frames().SubImages(0);
    EXPECT_EQ(frame.MaskAvailable(), c.expectMask);
    EXPECT_EQ(frame.MaskPending, c.transparent < 0) << "only a transparent frame computes a mask";
    // Releasing also restores the pending state, so a released mask can be told from a computed
    // result of no mask.
    frame.ReleaseMask();
    EXPECT_TRUE(frame.MaskPending);
    EXPECT_EQ(frame.Mask, nullptr);
  }
}

TEST(FrameBitmap, ReportsProgressEvery32RowsAndNothingForEmptyFrames) {
  GifPlan plan;
  // With 100 rows the percentage equals the row number, so the expected values 0, 32, 64 and 96
  // are the reporting rows themselves.
  plan.width = 3, plan.height = 100;
  plan.frames = {FramePlan{0, 0, 3, 100}};
  auto image = LoadGif(plan);
  std::vector<Progress> seen;
  image->OnProgress = [&](TGIFObject* sender, TProgressStage stage, int percent, bool redraw, const TRect& r,
                          const std::string& message) {
    EXPECT_EQ(r, TRect{});
    seen.push_back({sender, stage, percent, redraw, message});
  };
  TGIFSubImage& frame = *image->Frames().SubImages(0);
  frame.AcquireBitmap();
  const std::vector<std::pair<TProgressStage, int>> expected = {
      {TProgressStage::psStarting, 0}, {TProgressStage::psRunning, 0},  {TProgressStage::psRunning, 32},
      {TProgressStage::psRunning, 64}, {TProgressStage::psRunning, 96}, {TProgressStage::psEnding, 100}};
  ASSERT_EQ(seen.size(), expected.size());
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].stage, expected[i].first) << i;
    EXPECT_EQ(seen[i].percent, expected[i].second) << i;
    EXPECT_EQ(seen[i].sender, &frame);
    EXPECT_EQ(seen[i].message, "Rendering...");
    EXPECT_FALSE(seen[i].redraw);
  }

  seen.clear();
  // Constructed without a size and not added to the picture's list. A frame with no area gives a
  // null bitmap, and callers have to allow for that.
  TGIFSubImage empty(image.get());
  EXPECT_EQ(empty.AcquireBitmap(), nullptr);
  EXPECT_TRUE(seen.empty());
}

TEST(FrameBitmap, ACancelledBuildLeavesNoBitmapAndNoError) {
  GifPlan plan;
  plan.width = 2, plan.height = 40;
  plan.frames = {FramePlan{0, 0, 2, 40}};
  auto image = LoadGif(plan);
  image->OnProgress = [](TGIFObject*, TProgressStage stage, int percent, bool, const TRect&, const std::string&) {
    // Of 40 rows, 0 and 32 report, as 0 and 80 percent, so the build is cut off at row 32 with
    // part of the rows filled.
    if (stage == TProgressStage::psRunning && percent > 50) throw EAbort("cancelled");
  };
  TGIFSubImage& frame = *image->Frames().SubImages(0);
  // EAbort is absorbed inside AcquireBitmap; the null result is all the caller sees.
  EXPECT_EQ(frame.AcquireBitmap(), nullptr);
  EXPECT_EQ(frame.Bitmap, nullptr);
}

TEST(FramePalette, LocalTableGlobalTableOrFrameZero) {
  GifPlan plan;
  // Without a global table, the second frame has no colours of its own and must turn to frame 0.
  plan.global.clear();
  FramePlan first{0, 0, 1, 1, {1}};
  first.local = {{1, 2, 3}, {4, 5, 6}};
  plan.frames = {first, FramePlan{0, 0, 1, 1, {1}}};
  auto image = LoadGif(plan);
  TGIFSubImage& zero = *image->Frames().SubImages(0);
  TGIFSubImage& one = *image->Frames().SubImages(1);
  HPALETTE borrowed = one.FramePalette();
  EXPECT_EQ(borrowed, zero.Palette) << "frame 0's cached palette";
  // Keeping the handle in one frame leaves a single owner to delete it.
  EXPECT_EQ(one.Palette, nullptr) << "not cached in the borrowing frame";
  TBitmap* bitmap = one.AcquireBitmap();
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(bitmap->Canvas().Pixel(0, 0), MakeColor(4, 5, 6));
}

TEST(FramePalette, NoColourTableAnywhereFailsEveryTime) {
  GifPlan plan;
  plan.global.clear();
  plan.frames = {FramePlan{0, 0, 1, 1, {0}}};
  auto image = LoadGif(plan);
  TGIFSubImage& frame = *image->Frames().SubImages(0);
  std::vector<int> endings;
  image->OnProgress = [&](TGIFObject*, TProgressStage stage, int percent, bool, const TRect&, const std::string&) {
    if (stage == TProgressStage::psEnding) endings.push_back(percent);
  };
  // The second attempt shows that a failure is not remembered as a finished build: the error is
  // raised again.
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      frame.AcquireBitmap();
      FAIL() << "built without colours";
    } catch (const GIFException& e) {
      EXPECT_EQ(e.Message(), "No global or local color table defined");
    }
    EXPECT_EQ(frame.Bitmap, nullptr);
  }
  // A failed build still ends its progress, with 0 in place of 100, so a display opened at the
  // start can be closed.
  EXPECT_EQ(endings, (std::vector<int>{0, 0}));
}

TEST(FramePalette, ReplacingDropsTheBitmapOnlyForAnotherHandle) {
  GifPlan plan;
  FramePlan f{0, 0, 1, 1, {1}};
  f.local = {{9, 9, 9}, {8, 8, 8}};
  plan.frames = {f};
  auto image = LoadGif(plan);
  TGIFSubImage& frame = *image->Frames().SubImages(0);
  int changes = 0;
  image->OnChange = [&](TGraphic*) { ++changes; };
  frame.AcquireBitmap();
  HPALETTE cached = frame.Palette;
  ASSERT_NE(cached, nullptr);
  // Assigning the handle the frame already holds must do nothing. Deleting the old palette first
  // would destroy the one being assigned.
  frame.AssignFramePalette(cached);
  EXPECT_NE(frame.Bitmap, nullptr);
  EXPECT_EQ(changes, 0);
  PALETTEENTRY grey[2] = {{50, 50, 50, 0}, {60, 60, 60, 0}};
  // The test keeps no copy of the new handle, so releasing it is left to the frame.
  frame.AssignFramePalette(CreatePalette(grey, 2));
  EXPECT_EQ(frame.Bitmap, nullptr);
  EXPECT_TRUE(image->PaletteModified);
  EXPECT_EQ(changes, 1);
  // GetObjectType returns 0 for a handle that no longer names an object.
  EXPECT_EQ(GetObjectType(cached), 0u) << "the old handle was deleted";
  // The next request rebuilds the bitmap with the new palette, where index 1 is the second grey.
  EXPECT_EQ(frame.AcquireBitmap()->Canvas().Pixel(0, 0), MakeColor(60, 60, 60));
}

TEST(FrameBitmap, CopiesIntoABitmap) {
  GifPlan plan;
  plan.frames = {FramePlan{0, 0, 2, 1, {2, 3}}};
  auto image = LoadGif(plan);
  TBitmap copy;
  image->Frames().SubImages(0)->AssignTo(copy);
  EXPECT_EQ(copy.Canvas().Pixel(0, 0), MakeColor(0, 255, 0));
  EXPECT_EQ(copy.Canvas().Pixel(1, 0), MakeColor(0, 0, 255));
}

TEST(FrameBitmap, BuiltAheadOnlyInSilenceAndUndoneWhenNotTaken) {
  auto image = loadPatternFrame(3, 40);
  TGIFSubImage& frame = *image->Frames().SubImages(0);
  int reports = 0;
  // Counts reports of every stage, which makes a silent build visible as an unchanged number.
  auto watch = [&](TGIFObject*, TProgressStage, int, bool, const TRect&, const std::string&) { ++reports; };

  // Watched: a first build ahead would hide its progress, so none is made.
  image->OnProgress = watch;
  frame.BuildBitmapAhead();
  EXPECT_EQ(frame.Bitmap, nullptr);

  // Unwatched: built with its mask; undone, the frame is as it was.
  image->OnProgress = nullptr;
  frame.BuildBitmapAhead();
  ASSERT_NE(frame.Bitmap, nullptr);
  EXPECT_NE(frame.Mask, nullptr);
  // Undoing a first build removes the mask too and makes it pending again, since it came from the
  // same build.
  frame.DiscardBitmapBuiltAhead();
  EXPECT_EQ(frame.Bitmap, nullptr);
  EXPECT_EQ(frame.Mask, nullptr);
  EXPECT_TRUE(frame.MaskPending);

  // Built ahead, then watched before it is taken: the first build is made
  // again where it is taken, with its progress.
  frame.BuildBitmapAhead();
  image->OnProgress = watch;
  // The handler was set after the bitmap had been built ahead, so this call does not simply hand
  // that bitmap over.
  ASSERT_NE(frame.AcquireBitmap(), nullptr);
  EXPECT_EQ(reports, 4);  // starting, rows 0 and 32, ending
  EXPECT_TRUE(frame.MaskAvailable());

  // Dropped for memory, the rebuild is silent anyway: made ahead, and a
  // rebuild not taken goes back to being dropped.
  frame.EvictBitmap();
  frame.BuildBitmapAhead();
  ASSERT_NE(frame.Bitmap, nullptr);
  frame.DiscardBitmapBuiltAhead();
  EXPECT_EQ(frame.Bitmap, nullptr);
  EXPECT_NE(frame.Mask, nullptr) << "the mask of the first build stays";
  // Taking the evicted bitmap rebuilds it without reports although the handler is still set, so
  // the count stays at 4.
  TBitmap* rebuilt = frame.AcquireBitmap();
  ASSERT_NE(rebuilt, nullptr);
  EXPECT_EQ(reports, 4);
  EXPECT_EQ(rebuilt->ScanLine(1)[0], 0);  // pixel (0, 1) is index 3 % 3
}

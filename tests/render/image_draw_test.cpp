// The picture's draw, its painters' lifecycle, the render-bitmap road,
// palettes, copies and the unit's start-up.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "gif/gif_extension_blocks.h"
#include "gif/gif_unit_startup.h"
#include "platform/threads/virtual_clock.h"
#include "tests/render/render_fixture.h"

using namespace pellux;

using namespace render_test;

namespace {
// Follows a picture through drawing, animation, copying and unit start-up. Draw either paints a
// still frame or starts a painter whose thread waits on the clock between frames, and the tests
// step that clock, service the GUI queue and read the canvas. Scene holds the clock, picture and
// canvas they share. Operations that change or destroy the picture must first stop its painters
// and wait for them, which shows in LivePainters and in the clock's waiter count. The last test
// runs on real time.
GifPlan threeFrames(int delay = 10, int loopCount = 0) {
  GifPlan plan;
  plan.loopCount = loopCount;
  const uint8_t colours[3] = {1, 2, 3};
  for (uint8_t c : colours) {
    FramePlan f{0, 0, 4, 4};
    // A 4 x 4 frame of one index, so a single pixel tells which frame is showing: red, green or
    // blue in turn.
    f.pixels.assign(16, c);
    f.delay = delay;
    plan.frames.push_back(f);
  }
  return plan;
}

struct TScene {
  TVirtualClock clock;
  TScopedClock use{clock};
  std::unique_ptr<TGIFImage> image;
  std::unique_ptr<TCanvas> canvas = TCanvas::CreateWithPixels(8, 8, clWhite);
  int changes = 0;
  explicit TScene(const GifPlan& plan, bool held = true) : image(LoadGif(plan)) {
    clock.SetHeld(held);
    image->OnChange = [this](TGraphic*) { ++changes; };
  }
  bool WaitBlocked() {
    return TGuiThreadQueue::WaitUntil([&] { return clock.BlockedWaiters() == 1; }, 10000);
  }
};
}  // namespace

TEST(PictureDraw, SameTargetKeepsThePainterAnotherRestartsIt) {
  TScene s(threeFrames());
  s.image->SetPaintOptions(kViewerPaintOptions);
  s.image->Draw(*s.canvas, Rect(0, 0, 4, 4));
  TGIFPainter* first = s.image->ActivePainter;
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(s.WaitBlocked());
  EXPECT_EQ(PixelRGB(*s.canvas, 1, 1), 0xFF0000u);
  s.image->Draw(*s.canvas, Rect(0, 0, 4, 4));
  EXPECT_EQ(s.image->ActivePainter, first);
  s.clock.AdvanceToNextDeadline();
  ASSERT_TRUE(TGuiThreadQueue::WaitUntil([&] { return PixelRGB(*s.canvas, 1, 1) == 0x00FF00u; }, 10000));

  std::vector<int> starts;
  s.image->OnBeforeFrame = [&](TGIFPainter* p) { starts.push_back(p->FrameIndex); };
  s.image->Draw(*s.canvas, Rect(4, 4, 8, 8));
  ASSERT_NE(s.image->ActivePainter, nullptr);
  EXPECT_EQ(s.image->LivePainters.Count(), 1u) << "the old painter was waited for";
  ASSERT_TRUE(s.WaitBlocked());
  EXPECT_EQ(starts, std::vector<int>{0}) << "the new painter starts at frame 0";
  EXPECT_EQ(PixelRGB(*s.canvas, 5, 5), 0xFF0000u);
  s.image.reset();
  EXPECT_EQ(s.clock.BlockedWaiters(), 0);
}

TEST(PictureDraw, StillPicturesAndEmptyOnes) {
  TScene s(threeFrames(), false);
  s.image->SetPaintOptions(kViewerPaintOptions & ~paAnimate);
  s.image->Draw(*s.canvas, Rect(0, 0, 8, 8));
  EXPECT_EQ(s.image->ActivePainter, nullptr);
  EXPECT_EQ(s.image->LivePainters.Count(), 0u);
  EXPECT_EQ(PixelRGB(*s.canvas, 7, 7), 0xFF0000u) << "frame 0, stretched";

  GifPlan one;
  one.frames = {FramePlan{0, 0, 4, 4, std::vector<uint8_t>(16, 3)}};
  auto single = LoadGif(one);
  single->SetPaintOptions(kViewerPaintOptions);
  single->Draw(*s.canvas, Rect(0, 0, 4, 4));
  EXPECT_EQ(single->LivePainters.Count(), 0u);
  EXPECT_EQ(PixelRGB(*s.canvas, 0, 0), 0x0000FFu);

  TGIFImage empty;
  empty.Draw(*s.canvas, Rect(0, 0, 4, 4));
  EXPECT_EQ(empty.CreatePainter(nullptr, *s.canvas, Rect(0, 0, 4, 4), kViewerPaintOptions), nullptr);
  TGIFPainter* ref = reinterpret_cast<TGIFPainter*>(&empty);
  EXPECT_EQ(s.image->CreatePainter(&ref, *s.canvas, Rect(2, 2, 2, 4), kViewerPaintOptions), nullptr);
  EXPECT_EQ(ref, nullptr) << "an empty rectangle starts nothing and clears the cell";
}

TEST(PictureDraw, PaintOptionsAndClearStopThePainter) {
  TScene s(threeFrames());
  s.image->SetPaintOptions(kViewerPaintOptions);
  s.changes = 0;
  s.image->SetPaintOptions(kViewerPaintOptions);
  EXPECT_EQ(s.changes, 0) << "the same value changes nothing";
  s.image->Draw(*s.canvas, Rect(0, 0, 4, 4));
  ASSERT_TRUE(s.WaitBlocked());
  s.image->SetPaintOptions(kViewerPaintOptions | paTile);
  EXPECT_EQ(s.image->LivePainters.Count(), 0u) << "stopped and waited for before the caches go";
  EXPECT_EQ(s.image->ActivePainter, nullptr);
  EXPECT_GE(s.changes, 1);
  EXPECT_EQ(s.image->Frames().SubImages(0)->Bitmap, nullptr);

  s.image->Draw(*s.canvas, Rect(0, 0, 4, 4));
  ASSERT_TRUE(s.WaitBlocked());
  s.image->Clear();
  EXPECT_EQ(s.image->LivePainters.Count(), 0u);
  EXPECT_TRUE(s.image->GetEmpty());
}

TEST(PictureDraw, AddingAFrameWaitsForThePainterFirst) {
  TScene s(threeFrames());
  s.image->SetPaintOptions(kViewerPaintOptions);
  s.image->Draw(*s.canvas, Rect(0, 0, 4, 4));
  ASSERT_TRUE(s.WaitBlocked());
  auto frame = std::make_unique<TGIFSubImage>(s.image.get());
  frame->Assign(*s.image->Frames().SubImages(2));
  s.changes = 0;
  EXPECT_EQ(s.image->AddFrame(std::move(frame)), 3);
  EXPECT_EQ(s.image->LivePainters.Count(), 0u) << "no painter thread reads the list while it grows";
  EXPECT_EQ(s.changes, 1);
  TGIFImage other;
  EXPECT_THROW(s.image->AddFrame(std::make_unique<TGIFSubImage>(&other)), GIFException);
}

TEST(PictureDraw, DestroyedWhileAThreadedPainterWaits) {
  TScene s(threeFrames(1500));
  s.image->SetPaintOptions(kViewerPaintOptions);
  s.image->Draw(*s.canvas, Rect(0, 0, 4, 4));
  ASSERT_TRUE(s.WaitBlocked());
  s.image.reset();
  EXPECT_EQ(s.clock.BlockedWaiters(), 0);
  EXPECT_EQ(s.clock.NowMs(), 0);
  TGuiThreadQueue::Service();
}

TEST(PictureDraw, ThousandStartsAndStopsLeaveNothingBehind) {
  TScene s(threeFrames(), false);
  s.image->SetPaintOptions(kViewerPaintOptions);
  s.image->Frames().SubImages(0)->AcquireBitmap();
  // Painters of earlier tests are freed through the queue.
  WaitForThreadObjectsFreed(5000);
  const size_t objects = LiveGdiObjectCount();
  const int threads = LiveThreadObjectCount();
  for (int i = 0; i < 1000; ++i) {
    s.image->Draw(*s.canvas, Rect(0, 0, 4 + (i & 1), 4));
    s.image->StopAnimation();
  }
  TGuiThreadQueue::WaitUntil([&] { return LiveThreadObjectCount() <= threads; }, 20000);
  EXPECT_EQ(LiveThreadObjectCount(), threads);
  EXPECT_EQ(s.image->LivePainters.Count(), 0u);
  s.image->SetPaintOptions(kViewerPaintOptions | paTile);  // drops the frame caches
  s.image->SetPaintOptions(kViewerPaintOptions);
  s.image->Frames().SubImages(0)->AcquireBitmap();
  EXPECT_EQ(LiveGdiObjectCount(), objects);
}

TEST(PictureDraw, RenderBitmapRoadWaitsForTheFirstFrameThenCopies) {
  TScene s(threeFrames());
  EXPECT_EQ(s.image->PaintOptions(), kDefaultPaintOptions);
  EXPECT_FALSE(s.image->UsesDitherPalette()) << "a true-colour screen never dithers under the default";
  s.image->Draw(*s.canvas, Rect(0, 0, 8, 8));
  ASSERT_NE(s.image->RenderBitmap(), nullptr);
  EXPECT_EQ(PixelRGB(*s.canvas, 7, 7), 0xFF0000u) << "frame 0 copied, stretched, by the draw itself";
  ASSERT_TRUE(s.WaitBlocked());
  const int before = s.changes;
  s.clock.AdvanceToNextDeadline();
  ASSERT_TRUE(TGuiThreadQueue::WaitUntil([&] { return s.image->RenderBitmap()->Canvas().Pixel(0, 0) == MakeColor(0, 255, 0); },
                                        10000));
  EXPECT_GT(s.changes, before) << "painting into the render bitmap signals the holder";
  EXPECT_EQ(PixelRGB(*s.canvas, 7, 7), 0xFF0000u) << "the canvas changes only when drawn again";
  s.image->Draw(*s.canvas, Rect(0, 0, 8, 8));
  EXPECT_EQ(PixelRGB(*s.canvas, 7, 7), 0x00FF00u);
  s.image->StopAnimation();
  EXPECT_EQ(s.image->RenderBitmap(), nullptr);
}

TEST(PictureDraw, CheckTargetEndsWhenTheTargetGoes) {
  GifPlan plan = threeFrames();
  for (auto& f : plan.frames) f.disposal = 2;  // buffered paints
  TScene s(plan);
  s.image->SetPaintOptions(kViewerPaintOptions | paCheckTarget);
  auto target = TCanvas::CreateWithPixels(4, 4, clBlack);
  bool ended = false;
  s.image->OnAnimationEnd = [&](TGIFPainter*) { ended = true; };
  s.image->Draw(*target, Rect(0, 0, 4, 4));
  ASSERT_TRUE(s.WaitBlocked());
  target->Invalidate();
  s.clock.AdvanceToNextDeadline();
  ASSERT_TRUE(WaitForPainters(*s.image));
  EXPECT_FALSE(ended);
  EXPECT_EQ(PixelRGB(*target, 0, 0), 0xFF0000u) << "frame 1 was not painted";
}

TEST(PictureDraw, AbandonWaitsForThreadsInsteadOfKillingThem) {
  TScene s(threeFrames());
  s.image->SetPaintOptions(kViewerPaintOptions);
  s.image->Draw(*s.canvas, Rect(0, 0, 4, 4));
  auto other = TCanvas::CreateWithPixels(4, 4, clBlack);
  TGIFPainter* second = s.image->CreatePainter(nullptr, *other, Rect(0, 0, 4, 4), kViewerPaintOptions);
  second->Start();
  ASSERT_TRUE(TGuiThreadQueue::WaitUntil([&] { return s.clock.BlockedWaiters() == 2; }, 10000));
  s.image->AbandonPainters();
  EXPECT_EQ(s.image->LivePainters.Count(), 0u);
  EXPECT_EQ(s.clock.BlockedWaiters(), 0);
}

TEST(PictureDraw, ChangesFromOtherThreadsArriveThroughTheQueue) {
  TScene s(threeFrames(), false);
  std::thread worker([&] { s.image->NotifyChange(s.image.get()); });
  worker.join();  // never blocked on the GUI thread
  EXPECT_EQ(s.changes, 0);
  TGuiThreadQueue::Service();
  EXPECT_EQ(s.changes, 1);
  std::thread late([&] { s.image->NotifyChange(nullptr); });
  late.join();
  s.image.reset();
  TGuiThreadQueue::Service();  // the picture is gone: nothing runs
  EXPECT_EQ(s.changes, 1);
}

TEST(PicturePalette, ReadingWritingAndTheSingleFrameTable) {
  GifPlan plan;
  plan.width = 2, plan.height = 2;
  plan.global.clear();
  FramePlan f{0, 0, 2, 2, {0, 1, 1, 0}};
  f.local = {{7, 8, 9}, {1, 2, 3}};
  plan.frames = {f};
  auto image = LoadGif(plan);
  EXPECT_EQ(image->GetPalette(), image->Frames().SubImages(0)->FramePalette());
  // Setting the options moves the single frame's local table into the header: the global count
  // becomes 2 and the local one 0.
  image->SetPaintOptions(kViewerPaintOptions);
  EXPECT_EQ(image->Header().GlobalColorTable.Count(), 2) << "the frame's colours became the picture's";
  EXPECT_EQ(image->Frames().SubImages(0)->LocalColorTable().Count(), 0);
  auto canvas = TCanvas::CreateWithPixels(2, 2, clBlack);
  image->Draw(*canvas, Rect(0, 0, 2, 2));
  // Pixel (1, 0) has index 1, so the indices still mean the same colours after the move.
  EXPECT_EQ(PixelRGB(*canvas, 1, 0), 0x010203u);

  GifPlan bare;
  bare.global.clear();
  bare.frames = {FramePlan{}};
  auto none = LoadGif(bare);
  // Asked twice because the failure must not leave a state in which the second call succeeds or
  // returns a null palette.
  for (int i = 0; i < 2; ++i) {
    try {
      none->GetPalette();
      FAIL();
    } catch (const GIFException& e) {
      EXPECT_EQ(e.Message(), "No global or local color table defined");
    }
  }
}

TEST(PictureCopy, KeepsSettingsAndFramesButNotSpeedOrHandlers) {
  GifPlan plan = threeFrames(7, 3);
  // Index 2 fills the whole of frame 1, so the copy has a transparency flag to carry over.
  plan.frames[1].transparent = 2;
  auto source = LoadGif(plan);
  source->SetPaintOptions(kViewerPaintOptions);
  source->BackdropColor = MakeColor(1, 2, 3);
  source->PainterPriority = tpHigher;
  source->SpeedPercent = 250;
  source->OnBeforeFrame = [](TGIFPainter*) {};
  // One frame is rendered before copying, to check that its bitmap travels with it.
  source->Frames().SubImages(1)->AcquireBitmap();
  std::vector<int> progress;
  source->OnProgress = [&](TGIFObject*, TProgressStage, int percent, bool, const TRect&, const std::string& m) {
    EXPECT_EQ(m, "Copying...");
    progress.push_back(percent);
  };
  TGIFImage copy;
  copy.Assign(source.get());
  // Shares of three frames round to the nearest percent: 100 / 3 gives 33 and 200 / 3 gives 67.
  // The final 100 is a report of its own after the last frame's.
  EXPECT_EQ(progress, (std::vector<int>{0, 33, 67, 100, 100}));
  EXPECT_EQ(copy.PaintOptions(), kViewerPaintOptions);
  EXPECT_EQ(copy.BackdropColor, MakeColor(1, 2, 3));
  EXPECT_EQ(copy.PainterPriority, tpHigher);
  EXPECT_EQ(copy.SpeedPercent, 100);
  EXPECT_FALSE(copy.OnBeforeFrame);
  EXPECT_FALSE(copy.OnProgress);
  ASSERT_EQ(copy.Frames().Count(), 3);
  TGIFSubImage& frame = *copy.Frames().SubImages(1);
  ASSERT_NE(frame.ControlExtension, nullptr);
  EXPECT_EQ(frame.ControlExtension->Delay(), 7);
  EXPECT_TRUE(frame.TransparentFlag);
  EXPECT_NE(frame.Bitmap, nullptr) << "a rendered source frame is copied rendered";
  EXPECT_EQ(copy.Frames().SubImages(0)->Extensions().Count(), 2) << "loop and control extensions";
  auto* loop = dynamic_cast<TGIFAppExtNSLoop*>(copy.Frames().SubImages(0)->Extensions().ExtensionItems(0));
  ASSERT_NE(loop, nullptr);
  EXPECT_EQ(loop->LoopCount, 3);

  TBitmap bitmap;
  try {
    copy.Assign(&bitmap);
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "Cannot assign a TBitmap to a TGIFImage");
  }
  // A refused assignment still empties the picture, so the frames copied before are lost.
  EXPECT_TRUE(copy.GetEmpty());
}

TEST(GIFUnit, StartUpRegistersThePictureClassAndReadsTheScreen) {
  InitializeGIFUnit();
  // The upper-case ending checks that extensions are matched without regard to case.
  const TPictureFormat* format = TPictureFormats::ForFileName("/some/Picture.GIF");
  ASSERT_NE(format, nullptr);
  EXPECT_EQ(format->description, "GIF Image");
  std::unique_ptr<TGraphic> graphic = format->create();
  EXPECT_NE(dynamic_cast<TGIFImage*>(graphic.get()), nullptr);
  EXPECT_FALSE(LowColorDisplay());
  EXPECT_NE(GIFClipboardFormat(), 0u);
  EXPECT_EQ(ClipboardFormatName(GIFClipboardFormat()), "GIF Image");
  // Registering a known name again returns the same number, which is how separate users of the
  // format agree on it.
  EXPECT_EQ(RegisterClipboardFormat("GIF Image"), GIFClipboardFormat());
  // A picture loaded by file name gets the GIF class.
  char path[] = "/tmp/pellux-render-XXXXXX.GIF";
  // The 4 is the length of ".GIF", which must stay at the end because the picture class is chosen
  // by extension.
  const int fd = mkstemps(path, 4);
  ASSERT_GE(fd, 0);
  const std::vector<uint8_t> bytes = MakeGif(threeFrames());
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
  close(fd);
  TPicture picture;
  picture.LoadFromFile(path);
  // Removed straight after loading and before the checks, so a failed assertion leaves no file
  // behind.
  unlink(path);
  auto* gif = dynamic_cast<TGIFImage*>(picture.Graphic());
  ASSERT_NE(gif, nullptr);
  EXPECT_EQ(gif->Frames().Count(), 3);
  FinalizeGIFUnit();
  EXPECT_EQ(TPictureFormats::ForFileName("a.gif"), nullptr);
  // Registers the class again, since later tests in the same process may rely on it.
  InitializeGIFUnit();
}

TEST(PictureDraw, RealTimeAnimationKeepsItsPace) {
  // On the machine's clock, with generous bounds: delays of 2 units are
  // waited as 36 ms.
  auto image = LoadGif(threeFrames(2));
  image->SetPaintOptions(kViewerPaintOptions);
  auto canvas = TCanvas::CreateWithPixels(4, 4, clBlack);
  int frames = 0;
  image->OnBeforeFrame = [&](TGIFPainter*) { ++frames; };
  const auto start = std::chrono::steady_clock::now();
  image->Draw(*canvas, Rect(0, 0, 4, 4));
  ASSERT_TRUE(TGuiThreadQueue::WaitUntil([&] { return frames >= 6; }, 10000));
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  image->StopAnimation();
  EXPECT_GE(ms, 5 * 36 * 0.8);
  EXPECT_LT(ms, 5000);
  // The stopped painter frees itself through a step it leaves in the queue.
  image.reset();
  EXPECT_TRUE(WaitForThreadObjectsFreed(5000));
}

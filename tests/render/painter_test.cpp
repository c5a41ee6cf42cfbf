// The animation painter on virtual time: every wait, every event and its
// frame index, loops, stops, disposal methods and failures.
#include <gtest/gtest.h>

#include <sstream>

#include "gif/gif_extension_blocks.h"
#include "platform/threads/virtual_clock.h"
#include "tests/render/render_fixture.h"

using namespace pellux;

using namespace render_test;

namespace {
// Three option sets pick how a run plays: in a painter thread for one pass, in a thread with
// repeats if the picture has a loop extension, or inside the Draw call itself. A run with
// kSyncOnce is over when Draw returns.
constexpr TGIFPaintOptions kThreadedOnce = paThreaded | paTransparent | paAnimate | paPaintOnTarget;
constexpr TGIFPaintOptions kThreadedRepeat = kThreadedOnce | paRepeat;
constexpr TGIFPaintOptions kSyncOnce = paTransparent | paAnimate | paPaintOnTarget;

// Each delay makes one frame that fills the default 4 x 4 screen with colour index 0. A delay of
// -1 leaves out the frame's graphic control extension, and a loopCount of -1 leaves out the loop
// extension, so both absences can be tested.
GifPlan framesWithDelays(const std::vector<int>& delays, int loopCount = -1) {
  GifPlan plan;
  plan.loopCount = loopCount;
  for (int d : delays) {
    FramePlan f{0, 0, 4, 4};
    f.delay = d;
    plan.frames.push_back(f);
  }
  return plan;
}

// Plays a picture on a virtual clock and writes down what its painter did.
class TPainterRun {
public:
  explicit TPainterRun(const GifPlan& plan) : TPainterRun(LoadGif(plan)) {}
  explicit TPainterRun(std::unique_ptr<TGIFImage> picture)
      : image(std::move(picture)), canvas(TCanvas::CreateWithPixels(image->GetWidth(), image->GetHeight(), clBlack)) {
    image->OnAnimationStart = [this](TGIFPainter* p) { note('S', p); };
    image->OnAnimationLoop = [this](TGIFPainter* p) { note('L', p); };
    image->OnAnimationEnd = [this](TGIFPainter* p) { note('E', p); };
    image->OnBeforeFrame = [this](TGIFPainter* p) {
      trace << "B" << p->FrameIndex << "@" << clock.NowMs() << " ";
      if (++framesSeen == stopAtFrame) p->Stop();
      if (beforeFrame) beforeFrame(p);
    };
    image->OnAfterFrame = [this](TGIFPainter* p) {
      note('A', p);
      snapshots.push_back(CanvasPixels(*canvas, image->GetWidth(), image->GetHeight()));
      if (afterFrame) afterFrame(p);
    };
  }

  // A threaded painter needs the GUI queue served until it is gone; a run in the draw passes the
  // wait at once. The failed assertion leaves only Play, not the calling test, so the trace checks
  // after it still run.
  void Play(TGIFPaintOptions options) {
    image->SetPaintOptions(options);
    image->Draw(*canvas, Rect(0, 0, image->GetWidth(), image->GetHeight()));
    ASSERT_TRUE(WaitForPainters(*image)) << Trace();
  }
  std::string Trace() const {
    std::string t = trace.str();
    if (!t.empty()) t.pop_back();
    return t;
  }
  // Gaps between the frames' before-frame events, in ms.
  std::vector<int64_t> EventWaits() const {
    std::vector<int64_t> waits;
    for (size_t i = 0; i < clock_waits().size(); ++i) waits.push_back(clock_waits()[i]);
    return waits;
  }
  // Keeps the requested lengths of the wkEvent waits in recorded order and drops waits of other
  // kinds.
  std::vector<int64_t> clock_waits() const {
    std::vector<int64_t> out;
    for (const TWaitRecord& w : const_cast<TVirtualClock&>(clock).Waits())
      if (w.Kind == wkEvent) out.push_back(w.RequestedMs);
    return out;
  }

  TVirtualClock clock;
  // Declaration order matters here: the clock exists before the scope that refers to it, both
  // exist before the picture, and the canvas takes its size from the picture.
  TScopedClock use{clock};
  std::unique_ptr<TGIFImage> image;
  std::unique_ptr<TCanvas> canvas;
  std::ostringstream trace;
  int framesSeen = 0;
  int stopAtFrame = -1;
  TGIFPainterEvent beforeFrame, afterFrame;
  std::vector<std::vector<uint32_t>> snapshots;

private:
  void note(char kind, TGIFPainter* p) { trace << kind << p->FrameIndex << " "; }
};
}  // namespace

TEST(PainterTiming, ViewerOptionsLoopForEverWithTwelveMsUnits) {
  TPainterRun run(framesWithDelays({10, 20, 30}, 0));
  run.stopAtFrame = 7;
  run.Play(kViewerPaintOptions);
  EXPECT_EQ(run.Trace(),
            "S0 B0@0 A0 B1@120 A1 B2@360 A2 L0 B0@720 A0 B1@840 A1 B2@1080 A2 L0 B0@1440");
  EXPECT_EQ(run.clock_waits(), (std::vector<int64_t>{120, 240, 360, 120, 240, 360}));
}

TEST(PainterTiming, DelaysDefaultMinimumAndMaximum) {
  struct Case {
    int delay;  // -1: no graphic control extension
    bool threaded;
    int64_t gap;
  };
  const Case cases[] = {{-1, true, 120},       {0, true, 120},      {1, true, 36},    {2, true, 36},
                        {3, true, 36},         {1500, true, 18000}, {1500, false, 12000},
                        {-1, false, 120},      {7, false, 84}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.delay << (c.threaded ? " threaded" : " in the draw"));
    TPainterRun run(framesWithDelays({c.delay, 5}));
    run.Play(c.threaded ? kThreadedOnce : kSyncOnce);
    const int64_t first = c.threaded ? 0 : 12;  // a painter in the draw waits 1 unit first
    std::ostringstream expected;
    expected << "S0 B0@" << first << " A0 B1@" << first + c.gap << " A1 E-1";
    EXPECT_EQ(run.Trace(), expected.str());
  }
}

TEST(PainterTiming, SpeedPercent) {
  struct Case {
    int speed;
    int64_t gap;
  };
  for (Case c : {Case{200, 60}, Case{50, 240}, Case{-5, 0}}) {
    SCOPED_TRACE(c.speed);
    TPainterRun run(framesWithDelays({10, 10, 10}));
    run.image->SpeedPercent = c.speed;
    run.Play(kThreadedOnce);
    std::ostringstream expected;
    expected << "S0 B0@0 A0 B1@" << c.gap << " A1 B2@" << 2 * c.gap << " A2 E-1";
    EXPECT_EQ(run.Trace(), expected.str());
  }
  // Speed 0: the threaded painter shows frame 0 and waits until stopped.
  TPainterRun still(framesWithDelays({10, 10}));
  still.image->SpeedPercent = 0;
  still.image->SetPaintOptions(kThreadedOnce);
  still.image->Draw(*still.canvas, Rect(0, 0, 4, 4));
  ASSERT_TRUE(TGuiThreadQueue::WaitUntil([&] { return still.clock.BlockedWaiters() == 1; }, 10000));
  EXPECT_EQ(still.Trace(), "S0 B0@0 A0");
  still.image->StopAnimation();
  EXPECT_EQ(still.image->ActivePainter, nullptr);
  EXPECT_EQ(still.Trace(), "S0 B0@0 A0") << "a stopped painter sends no end event";
  // In the draw, speed 0 means the longest wait.
  TPainterRun sync(framesWithDelays({10, 10}));
  sync.image->SpeedPercent = 0;
  sync.Play(kSyncOnce);
  EXPECT_EQ(sync.Trace(), "S0 B0@12000 A0 B1@24000 A1 E-1");
}

TEST(PainterTiming, HalfOfAnOverrunComesOffTheNextWait) {
  // Each frame's handler takes 30 ms beyond the planned wait; the next wait
  // is 120 - 30 / 2. Later frames keep their rhythm: 105 + 30 = 135 apart.
  TPainterRun run(framesWithDelays({10, 10, 10, 10}));
  run.afterFrame = [](TGIFPainter*) { pellux::Sleep(30); };
  run.Play(kThreadedOnce);
  EXPECT_EQ(run.clock_waits(), (std::vector<int64_t>{105, 105, 105}));
  EXPECT_EQ(run.Trace(), "S0 B0@0 A0 B1@135 A1 B2@270 A2 B3@405 A3 E-1");
}

TEST(PainterLoops, LoopCountsPassesAndLoopStart) {
  struct Case {
    const char* name;
    GifPlan plan;
    TGIFPaintOptions options;
    std::string trace;
  };
  GifPlan loopOnFrame2 = framesWithDelays({1, 1, 1, 1}, 2);
  loopOnFrame2.loopFrame = 2;
  const Case cases[] = {
      {"loop 3", framesWithDelays({1, 1}, 3), kThreadedRepeat,
       "S0 B0@0 A0 B1@36 A1 L0 B0@72 A0 B1@108 A1 L0 B0@144 A0 B1@180 A1 E-1"},
      {"no loop extension", framesWithDelays({1, 1}), kThreadedRepeat, "S0 B0@0 A0 B1@36 A1 E-1"},
      {"loop 0 in the draw", framesWithDelays({1, 1}, 0), kSyncOnce | paRepeat, "S0 B0@12 A0 B1@48 A1 E-1"},
      {"no repeat", framesWithDelays({1, 1}, 0), kThreadedOnce, "S0 B0@0 A0 B1@36 A1 E-1"},
      {"loop extension on frame 2", loopOnFrame2, kThreadedRepeat,
       "S0 B0@0 A0 B1@36 A1 B2@72 A2 B3@108 A3 L2 B2@144 A2 B3@180 A3 E-1"},
      {"animation off", framesWithDelays({1, 1}, 0), paThreaded | paPaintOnTarget, "S0 B0@0 A0 E-1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TPainterRun run(c.plan);
    if (!(c.options & paAnimate)) {
      // The picture itself draws frame 0 without a painter; a painter made
      // directly shows one frame.
      TGIFPainter* painter = run.image->CreatePainter(nullptr, *run.canvas, Rect(0, 0, 4, 4), c.options);
      ASSERT_NE(painter, nullptr);
      painter->Start();
      ASSERT_TRUE(WaitForPainters(*run.image));
    } else {
      run.Play(c.options);
    }
    EXPECT_EQ(run.Trace(), c.trace);
  }
}

TEST(PainterEvents, AfterFrameHandlerRestartsThePass) {
  TPainterRun run(framesWithDelays({1, 1, 1}));
  bool restarted = false;
  run.afterFrame = [&](TGIFPainter* p) {
    if (p->FrameIndex == 1 && !restarted) {
      restarted = true;
      p->FrameIndex = 0;
    }
  };
  run.Play(kThreadedOnce);
  EXPECT_EQ(run.Trace(), "S0 B0@0 A0 B1@36 A1 B0@72 A0 B1@108 A1 B2@144 A2 E-1");
}

TEST(PainterEvents, StopWhileWaitingEndsAtOnce) {
  TPainterRun run(framesWithDelays({100, 100}, 0));
  run.clock.SetHeld(true);
  run.image->SetPaintOptions(kViewerPaintOptions);
  run.image->Draw(*run.canvas, Rect(0, 0, 4, 4));
  ASSERT_TRUE(TGuiThreadQueue::WaitUntil([&] { return run.clock.BlockedWaiters() == 1; }, 10000));
  run.image->StopAnimation();
  EXPECT_EQ(run.image->ActivePainter, nullptr);
  EXPECT_EQ(run.clock.NowMs(), 0) << "no time passed";
  EXPECT_EQ(run.Trace(), "S0 B0@0 A0");
  EXPECT_TRUE(WaitForPainters(*run.image));
}

TEST(PainterFailure, AnErrorEndsTheRunQuietlyAndIsKept) {
  // No colour table anywhere: the first frame build fails.
  GifPlan plan = framesWithDelays({1, 1});
  plan.global.clear();
  TPainterRun threaded(plan);
  threaded.Play(kViewerPaintOptions);
  EXPECT_EQ(threaded.Trace(), "S0 B0@0");
  ASSERT_TRUE(threaded.image->LastPainterError);
  try {
    std::rethrow_exception(threaded.image->LastPainterError);
  } catch (const GIFException& e) {
    EXPECT_EQ(e.Message(), "No global or local color table defined");
  }

  // A handler choosing a frame that does not exist; the painter run in the
  // calling thread keeps its frame index.
  TPainterRun sync(framesWithDelays({1, 1}));
  TGIFPainter painter(nullptr, *sync.image, *sync.canvas, Rect(0, 0, 4, 4), kSyncOnce);
  sync.image->LivePainters.Add(&painter);
  painter.OnBeforeFrame = [](TGIFPainter* p) { p->FrameIndex = 9; };
  painter.Run();
  EXPECT_TRUE(painter.Terminated());
  EXPECT_EQ(painter.FrameIndex, 9);
  EXPECT_THROW(std::rethrow_exception(painter.Error), EListError);
}

TEST(PainterLoops, APassThatShowsNothingEndsTheRun) {
  auto source = LoadGif(framesWithDelays({1, 1}, 0));
  auto image = std::make_unique<TGIFImage>();
  image->Header().Assign(source->Header());
  image->AddFrame(std::make_unique<TGIFSubImage>(image.get()));  // extensions only
  for (int i = 0; i < 2; ++i) {
    auto frame = std::make_unique<TGIFSubImage>(image.get());
    frame->Assign(*source->Frames().SubImages(i));
    image->AddFrame(std::move(frame));
  }
  TPainterRun run(std::move(image));
  run.Play(kViewerPaintOptions);
  EXPECT_EQ(run.Trace(), "S0 E-1");
}

namespace {
// These match colour indices 1, 2 and 3 of the default table, in the 0x00RRGGBB form that
// CanvasPixels returns.
constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF;

// Frame 0 covers the 4 x 4 screen in red; frame 1 is a 2 x 2 green square
// at (1, 1) whose pixel (0, 0) is transparent; frame 2 a blue pixel at (0, 0).
GifPlan disposalPicture(int disposal1, int disposal0 = 1, std::vector<std::pair<int, int>> more1 = {}) {
  GifPlan plan;
  // The background is index 2, green, so an opaque restore to background can be told from red
  // frame 0 and from the fill under the picture.
  plan.background = 2;
  FramePlan f0{0, 0, 4, 4};
  f0.pixels.assign(16, 1);
  f0.delay = 1, f0.disposal = disposal0;
  // Index 3 lands on screen pixel (1, 1). It is a hole when transparency is on and blue when it is
  // off.
  FramePlan f1{1, 1, 2, 2, {3, 2, 2, 2}};
  f1.delay = 1, f1.disposal = disposal1, f1.transparent = 3;
  f1.moreControls = std::move(more1);
  // Frame 2 touches only pixel (0, 0), so the snapshot after it shows what frame 1's disposal left
  // at (1, 1) and (2, 2).
  FramePlan f2{0, 0, 1, 1, {3}};
  f2.delay = 1, f2.disposal = 1;
  plan.frames = {f0, f1, f2};
  return plan;
}

uint32_t at(const std::vector<uint32_t>& pixels, int x, int y) { return pixels[size_t(y * 4 + x)]; }
}  // namespace

TEST(PainterDisposal, EachMethodWithAndWithoutTransparency) {
  struct Case {
    const char* name;
    GifPlan plan;
    TGIFPaintOptions options;
    uint32_t frame1At11, frame1At22, frame2At22, frame2At11;
  };
  const uint32_t under = 0x102030;  // what lay under the picture
  const TGIFPaintOptions opaque = kViewerPaintOptions & ~paTransparent;
  const Case cases[] = {
      {"not specified", disposalPicture(0), kThreadedOnce, kRed, kGreen, kGreen, kRed},
      {"do not dispose", disposalPicture(1), kThreadedOnce, kRed, kGreen, kGreen, kRed},
      {"restore background, transparent", disposalPicture(2), kThreadedOnce, kRed, kGreen, under, under},
      {"restore background, opaque", disposalPicture(2), opaque & ~paRepeatForever, kBlue, kGreen, kGreen, kGreen},
      {"restore background, opaque, tiled", disposalPicture(2), (opaque & ~paRepeatForever) | paTile, kBlue, kGreen,
       kGreen, kGreen},
      {"restore previous after do not dispose", disposalPicture(3), kThreadedOnce, kRed, kGreen, kRed, kRed},
      {"restore previous after restore background", disposalPicture(3, 2), kThreadedOnce, under, kGreen, under,
       under},
      {"no meaning (5), painted directly", disposalPicture(5), kThreadedOnce, kRed, kGreen, kGreen, kRed},
      {"no meaning (5), buffered", disposalPicture(5), kThreadedOnce | paClearOnStart, kRed, kRed, kRed, kRed},
      {"first control 3, last 2", disposalPicture(3, 1, {{2, 1}}), kThreadedOnce, kRed, kGreen, under, under},
      {"first control 1, last 2", disposalPicture(1, 1, {{2, 1}}), kThreadedOnce, kRed, kGreen, under, under},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TPainterRun run(c.plan);
    run.canvas->Brush.Color = TColor(0x302010);  // 0x00RRGGBB 0x102030
    run.canvas->FillRect(Rect(0, 0, 4, 4));
    run.Play(c.options);
    ASSERT_EQ(run.snapshots.size(), 3u) << run.Trace();
    EXPECT_EQ(at(run.snapshots[1], 1, 1), c.frame1At11) << "transparent pixel of frame 1";
    EXPECT_EQ(at(run.snapshots[1], 2, 2), c.frame1At22);
    EXPECT_EQ(at(run.snapshots[2], 2, 2), c.frame2At22) << "frame 1's area after its disposal";
    EXPECT_EQ(at(run.snapshots[2], 1, 1), c.frame2At11);
    EXPECT_EQ(at(run.snapshots[2], 0, 0), kBlue);
  }
}

TEST(PainterDisposal, RestorePreviousAfterRestoreBackgroundShowsTheBackgroundUnderItOnEveryRoad) {
  // Frame 0 (red, restore background) is still on the target when frame 1
  // (restore previous, transparent at (1, 1)) comes: through its hole the
  // restored background must show, however frame 1 gets composed.
  const uint32_t under = 0x102030;
  struct Road {
    const char* name;
    TGIFPaintOptions options;
    int speed;
    bool late;  // the handler overruns each frame's wait
  };
  const Road roads[] = {
      {"composed ahead while waiting", kThreadedOnce, 100, false},
      {"a late frame", kThreadedOnce, 100, true},
      {"negative speed: no wait", kThreadedOnce, -5, false},
      {"painted in the draw", kSyncOnce, 100, false},
  };
  for (const Road& r : roads) {
    SCOPED_TRACE(r.name);
    TPainterRun run(disposalPicture(3, 2));
    run.canvas->Brush.Color = TColor(0x302010);  // 0x00RRGGBB 0x102030
    run.canvas->FillRect(Rect(0, 0, 4, 4));
    run.image->SpeedPercent = r.speed;
    if (r.late) run.afterFrame = [](TGIFPainter*) { pellux::Sleep(100); };
    run.Play(r.options);
    ASSERT_EQ(run.snapshots.size(), 3u) << run.Trace();
    EXPECT_EQ(at(run.snapshots[0], 1, 1), kRed);
    EXPECT_EQ(at(run.snapshots[1], 1, 1), under) << "frame 1's hole";
    EXPECT_EQ(at(run.snapshots[1], 2, 2), kGreen);
    EXPECT_EQ(at(run.snapshots[1], 0, 0), under) << "frame 0's area, restored";
  }
}

TEST(PainterDisposal, RestorePreviousFramesFillingTheScreenShowWhatLayUnderOnlyThroughTheirHoles) {
  // Four screen-sized frames, each restored to the previous picture: red
  // with a hole at (1, 1), green with a hole at (2, 2), opaque blue, red
  // with a hole at (0, 0). Holes show what lay under the picture, and only
  // holes: nothing of an earlier frame stays.
  GifPlan plan;
  const int holes[] = {5, 10, -1, 0};
  const uint8_t colours[] = {1, 2, 3, 1};
  for (int i = 0; i < 4; ++i) {
    FramePlan f{0, 0, 4, 4};
    f.pixels.assign(16, colours[i]);
    if (holes[i] >= 0) f.pixels[size_t(holes[i])] = 0, f.transparent = 0;
    f.delay = 1, f.disposal = 3;
    plan.frames.push_back(f);
  }
  const uint32_t under = 0x102030;
  const uint32_t shown[] = {kRed, kGreen, kBlue, kRed};
  const struct {
    const char* name;
    TGIFPaintOptions options;
    uint32_t hole;  // what a hole shows
  } cases[] = {
      {"transparent", kThreadedOnce, under},
      {"transparent, tiled", kThreadedOnce | paTile, under},
      {"opaque: a hole is its colour", kThreadedOnce & ~paTransparent, 0x000000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TPainterRun run(plan);
    run.canvas->Brush.Color = TColor(0x302010);  // 0x00RRGGBB 0x102030
    run.canvas->FillRect(Rect(0, 0, 4, 4));
    run.Play(c.options);
    ASSERT_EQ(run.snapshots.size(), 4u) << run.Trace();
    for (int i = 0; i < 4; ++i)
      for (int p = 0; p < 16; ++p)
        EXPECT_EQ(run.snapshots[size_t(i)][size_t(p)], p == holes[i] ? c.hole : shown[i])
            << "frame " << i << ", pixel " << p;
  }
}

// Where frames land, masked copies by both roads, tiling.
#include <gtest/gtest.h>

#include "gif/gif_frame_draw.h"
#include "tests/render/render_fixture.h"

using namespace pellux;

using namespace render_test;

namespace {
// Loads small generated GIFs and checks where their frames land on a canvas and which pixels they
// change. pictureWithFrame wraps one frame in a picture, and the tests then compute its target
// rectangle, copy it through its mask, or draw it whole, with or without transparency and tiling.
// The two masked copies are compared with each other and with a result worked out from the index
// formula of maskedFrame. Masks and device contexts are handled directly in places, so selection
// and release order matter there.
std::unique_ptr<TGIFImage> pictureWithFrame(uint16_t w, uint16_t h, FramePlan frame) {
  GifPlan plan;
  plan.width = w, plan.height = h;
  // A plan without pixels gets index 1 throughout; tests that care only about geometry can leave
  // them out.
  if (frame.pixels.empty()) frame.pixels.assign(size_t(frame.width) * frame.height, 1);
  plan.frames = {frame};
  return LoadGif(plan);
}

// At the sizes used here neither product passes 255, so each pixel has a colour of its own and a
// copy that is shifted by one pixel shows up.
void paintBackground(TCanvas& canvas, int w, int h) {
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) canvas.SetPixelColor(x, y, MakeColor(uint8_t(x * 7), uint8_t(y * 11), 99));
}

// A 5 x 4 frame of four colours with a scattered transparent index 0.
FramePlan maskedFrame() {
  // The indices follow (x * 3 + y * 2) % 4: row 0 is 0 3 2 1 0 and row 1 is 2 1 0 3 2. The masked
  // copy test repeats this formula, so change both together.
  FramePlan f{0, 0, 5, 4};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) f.pixels.push_back(uint8_t((x * 3 + y * 2) % 4));
  f.delay = 0, f.transparent = 0;
  return f;
}
}  // namespace

TEST(FrameTargetRect, ScalesEachEdgeOnItsOwn) {
  struct Case {
    uint16_t w, h;
    FramePlan frame;
    TRect into, expected;
  };
  // Each edge is scaled and then offset. In the first case the scale is 2, so left is 10 + 25 * 2
  // = 60 and right is 10 + 75 * 2 = 160. In the third, the edges 1 and 2 scale by 2/3 to 0.67 and
  // 1.33; both round to 1, and the frame gets no width at all.
  const Case cases[] = {
      {100, 80, FramePlan{25, 10, 50, 40}, Rect(10, 20, 210, 180), Rect(60, 40, 160, 120)},
      {100, 80, FramePlan{25, 10, 50, 40}, Rect(0, 0, 100, 80), Rect(25, 10, 75, 50)},
      {3, 3, FramePlan{1, 0, 1, 1}, Rect(0, 0, 2, 3), Rect(1, 0, 1, 1)},
  };
  for (const Case& c : cases) {
    auto image = pictureWithFrame(c.w, c.h, c.frame);
    EXPECT_EQ(image->Frames().SubImages(0)->FrameTargetRect(c.into), c.expected);
  }
  // A logical screen of no width: both horizontal edges come out as -1.
  GifPlan plan;
  plan.width = 0, plan.height = 4;
  plan.frames = {FramePlan{0, 0, 2, 2}};
  auto image = LoadGif(plan);
  ASSERT_EQ(image->GetWidth(), 0);
  TRect r = image->Frames().SubImages(0)->FrameTargetRect(Rect(0, 0, 10, 10));
  EXPECT_EQ(r.Left, r.Right);
  auto canvas = TCanvas::CreateWithPixels(10, 10, clWhite);
  image->Frames().SubImages(0)->DrawFrame(*canvas, Rect(0, 0, 10, 10), false, false);
  // Tiling steps by the picture's width, here 0, so a loop without a guard would not advance.
  image->Frames().SubImages(0)->DrawFrame(*canvas, Rect(0, 0, 10, 10), true, true);  // ends, draws nothing
  for (uint32_t p : CanvasPixels(*canvas, 10, 10)) ASSERT_EQ(p, 0xFFFFFFu);
}

TEST(MaskedCopy, BothRoadsGiveTheSamePicture) {
  auto image = pictureWithFrame(5, 4, maskedFrame());
  TGIFSubImage& frame = *image->Frames().SubImages(0);
  // Asking for the mask also computes it if it is pending, so this must come before frame.Mask is
  // used.
  ASSERT_TRUE(frame.MaskAvailable());
  HDC src = frame.AcquireBitmap()->Canvas().Handle();
  HDC maskDC = CreateCompatibleDC(nullptr);
  // The previous object is kept so that it can be put back before the context is deleted.
  HGDIOBJ old = SelectObject(maskDC, frame.Mask);

  for (int scale : {1, 2, 3}) {
    SCOPED_TRACE(scale);
    // The frame is drawn at (2, 1), which leaves a border of untouched background on every side to
    // reveal overdrawing.
    const int w = 5 * scale + 4, h = 4 * scale + 4;
    auto single = TCanvas::CreateWithPixels(w, h, clBlack);
    auto five = TCanvas::CreateWithPixels(w, h, clBlack);
    paintBackground(*single, w, h);
    paintBackground(*five, w, h);
    // Taken before either copy, as the reference for transparent and outside pixels.
    const std::vector<uint32_t> background = CanvasPixels(*single, w, h);
    // Unusual colours, so that a copy which changes them for its own work and does not restore
    // them is noticed.
    SetTextColor(single->Handle(), 0x123456);
    SetBkColor(single->Handle(), 0x654321);
    StretchBlitMasked(single->Handle(), 2, 1, 5 * scale, 4 * scale, src, 0, 0, 5, 4, maskDC, 0, 0);
    EXPECT_EQ(GetTextColor(single->Handle()), 0x123456u);
    EXPECT_EQ(GetBkColor(single->Handle()), 0x654321u);
    StretchBlitMaskedFiveCopies(five->Handle(), 2, 1, 5 * scale, 4 * scale, src, 0, 0, 5, 4, maskDC);
    const std::vector<uint32_t> a = CanvasPixels(*single, w, h), b = CanvasPixels(*five, w, h);
    EXPECT_EQ(a, b);
    // And both are the frame over the background, pixel for pixel.
    const uint32_t colours[4] = {0, 0xFF0000, 0x00FF00, 0x0000FF};
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // Division truncates towards zero: at scale 2, x = 1 gives fx = 0, a valid column. That is
        // why the next line tests x and y themselves.
        const int fx = (x - 2) / scale, fy = (y - 1) / scale;
        const bool inside = x >= 2 && y >= 1 && fx < 5 && fy < 4;
        const int index = inside ? (fx * 3 + fy * 2) % 4 : 0;
        // At scale 2, pixel (4, 1) gives fx = 1, fy = 0 and index 3, so blue is expected.
        const uint32_t expected = inside && index != 0 ? colours[index] : background[size_t(y * w + x)];
        ASSERT_EQ(a[size_t(y * w + x)], expected) << x << "," << y;
      }
  }
  // A context cannot be copied onto itself under a mask; source and destination are the same
  // handle here.
  EXPECT_THROW(StretchBlitMasked(src, 0, 0, 1, 1, src, 1, 0, 1, 1, maskDC, 0, 0), EInvalidGraphicOperation);
  // Deselects the frame's mask first, so that the frame can later delete it.
  SelectObject(maskDC, old);
  DeleteDC(maskDC);
}

TEST(DrawFrame, TransparencyOnlyWhenAskedAndMasked) {
  auto image = pictureWithFrame(5, 4, maskedFrame());
  TGIFSubImage& frame = *image->Frames().SubImages(0);
  auto canvas = TCanvas::CreateWithPixels(10, 8, MakeColor(1, 2, 3));
  int changes = 0;
  canvas->OnChange = [&] { ++changes; };
  frame.DrawFrame(*canvas, Rect(0, 0, 10, 8), true, false);
  EXPECT_GT(changes, 0);
  EXPECT_EQ(PixelRGB(*canvas, 0, 0), 0x010203u) << "index 0 is transparent";
  EXPECT_EQ(PixelRGB(*canvas, 2, 0), 0x0000FFu) << "pixel (1, 0) has index 3, stretched 2x";
  // Counted after the first draw, when the bitmap and mask are already cached; later draws must
  // add nothing that stays.
  const size_t cached = LiveGdiObjectCount();
  frame.DrawFrame(*canvas, Rect(0, 0, 10, 8), true, false);
  frame.DrawFrame(*canvas, Rect(1, 0, 6, 4), true, false);
  EXPECT_EQ(LiveGdiObjectCount(), cached) << "the mask context and temporaries are gone";
  frame.DrawFrame(*canvas, Rect(0, 0, 10, 8), false, false);
  EXPECT_EQ(PixelRGB(*canvas, 0, 0), 0x000000u) << "opaque without transparency";
}

TEST(DrawFrame, TilesCellByCellAtTheFramesOwnSize) {
  std::vector<TRect> cells;
  // Columns start at 10, 110 and 210, rows at 10 and 90, column by column. Cells are not clipped:
  // the lower ones reach 110 although the area ends at 100.
  ForEachTileCell(Rect(0, 0, 250, 100), 10, 10, 20, 20, 100, 80, [&](const TRect& c) { cells.push_back(c); });
  const std::vector<TRect> expected = {Rect(10, 10, 30, 30),   Rect(10, 90, 30, 110),  Rect(110, 10, 130, 30),
                                       Rect(110, 90, 130, 110), Rect(210, 10, 230, 30), Rect(210, 90, 230, 110)};
  EXPECT_EQ(cells, expected);
  cells.clear();
  ForEachTileCell(Rect(0, 0, 250, 100), 0, 0, 1, 1, 0, 80, [&](const TRect& c) { cells.push_back(c); });
  EXPECT_TRUE(cells.empty());

  for (bool transparent : {false, true}) {
    FramePlan f{10, 10, 20, 20};
    // Index 3 is given to the corner pixel alone, so one pixel per tile tells transparent from
    // opaque drawing.
    f.delay = 0, f.transparent = transparent ? 3 : -1;
    f.pixels.assign(400, 2);
    f.pixels[0] = 3;
    auto image = pictureWithFrame(100, 80, f);
    auto canvas = TCanvas::CreateWithPixels(250, 100, clWhite);
    image->Frames().SubImages(0)->DrawFrame(*canvas, Rect(0, 0, 250, 100), transparent, true);
    for (const TRect& c : expected) {
      EXPECT_EQ(PixelRGB(*canvas, c.Left + 1, c.Top + 1), 0x00FF00u);
      EXPECT_EQ(PixelRGB(*canvas, c.Left, c.Top), transparent ? 0xFFFFFFu : 0x0000FFu);
    }
    // This point lies in the gap between tiles, since the first column ends at 30 and the next
    // begins at 110.
    EXPECT_EQ(PixelRGB(*canvas, 50, 50), 0xFFFFFFu);
  }
}

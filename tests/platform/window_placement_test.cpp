#include "platform/ui/window_placement.h"

#include <gtest/gtest.h>

namespace pellux {
namespace {

TEST(WindowPlacement, NominalFrameAddsUpToEightByThirtyTwoWithTheMenuBar) {
  const TFrameExtents frame = NominalFrameExtents(25);
  EXPECT_EQ(frame.Left + frame.Right, 8);
  EXPECT_EQ(frame.Top + frame.Bottom + 25, 32);
  EXPECT_EQ(NominalFrameExtents(0), (TFrameExtents{4, 4, 16, 16}));
}

TEST(WindowPlacement, CentresTheFramedWindowAndKeepsTheTitleBarInTheWorkArea) {
  struct Case {
    const char* what;
    TRect work;
    int width, height;
    TFrameExtents frame;
    TPoint origin;
  };
  const TRect screen{0, 0, 1280, 1024};
  // The origin is that of the area inside the frame: (1280 - 648) / 2 + 4 = 320 in the first case.
  // A framed window taller than the work area is moved to its top: 1017 + 21 is over 1024, so y is
  // 0 + 20.
  const Case cases[] = {
      {"nominal frame, room to spare", screen, 640, 505, NominalFrameExtents(25), {320, 259}},
      {"no frame at all", screen, 100, 100, {}, {590, 462}},
      {"odd room is cut toward the top-left", screen, 101, 101, {}, {589, 461}},
      {"real title bar, window as high as the work area", screen, 1080, 1017, {1, 1, 20, 1}, {100, 20}},
      {"nominal frame, outer height exactly the work area", screen, 1080, 1017, NominalFrameExtents(25), {100, 3}},
      {"panel above the work area", {0, 30, 1280, 1024}, 1080, 1017, {1, 1, 20, 1}, {100, 50}},
      {"work area off the origin, centred inside it", {200, 100, 600, 500}, 196, 176, {2, 2, 22, 2}, {302, 222}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CentredWindowOrigin(c.work, c.width, c.height, c.frame), c.origin) << c.what;
  }
}

TEST(WindowPlacement, CutsTheClientAreaSoTheFramedWindowFitsTheWorkArea) {
  struct Case {
    const char* what;
    TRect work;
    TWindowSize client;
    int chromeWidth, chromeHeight;
    TWindowSize fitted;
  };
  const TRect screen{0, 0, 1280, 1024};
  const Case cases[] = {
      {"fits: unchanged", screen, {640, 480}, 2, 46, {640, 480}},
      {"exactly fits: unchanged", screen, {1278, 978}, 2, 46, {1278, 978}},
      {"title bar, menu bar and border below the grown picture area", screen, {1080, 992}, 2, 46, {1080, 978}},
      {"too large both ways", screen, {1300, 1368}, 2, 46, {1278, 978}},
      {"panel takes part of the screen", {0, 30, 1280, 1024}, {1080, 992}, 2, 46, {1080, 948}},
      {"chrome larger than the work area", {0, 0, 40, 40}, {100, 100}, 50, 50, {0, 0}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ClientSizeFitting(c.work, c.client, c.chromeWidth, c.chromeHeight), c.fitted) << c.what;
}

}  // namespace
}  // namespace pellux

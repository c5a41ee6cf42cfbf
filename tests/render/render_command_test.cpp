// pellux-pack render end to end: the frames as files, the frame table, and
// the failures a user can meet.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/render/render_fixture.h"
#include "tests/tools/run_command.h"
#include "tools/lib/render_png.h"

using namespace pellux;

using namespace render_test;

namespace {
// The range constructor keeps zero bytes, which a GIF contains and a C string would cut off.
std::string gifText(const GifPlan& plan) {
  std::vector<uint8_t> bytes = MakeGif(plan);
  return std::string(bytes.begin(), bytes.end());
}

// Frame 1 is a single transparent pixel at (1, 0) over an all-red 3 x 2 frame, so a correct
// rendering stays red there. If transparency were ignored, index 0 would paint it black.
GifPlan twoFramesWithDisposal() {
  GifPlan plan;
  plan.width = 3, plan.height = 2;
  plan.loopCount = 0;
  FramePlan f0{0, 0, 3, 2, std::vector<uint8_t>(6, 1)};
  f0.delay = 10, f0.disposal = 1;
  FramePlan f1{1, 0, 1, 1, {0}};
  f1.delay = 20, f1.disposal = 2, f1.transparent = 0;
  plan.frames = {f0, f1};
  return plan;
}
}  // namespace

TEST(RenderCommand, WritesEveryPaintedFrameAndItsTable) {
  TTempFolder folder;
  const std::string gif = folder.Write("two.gif", gifText(twoFramesWithDisposal()));
  const std::string out = folder.path + "/out";
  CommandResult result = RunPack({"render", gif, out, "--passes", "2", "--background", "102030"});
  ASSERT_EQ(result.status, 0) << result.errors;
  EXPECT_EQ(ReadText(out + "/frames.tsv"), "0\t0\t0\t1\n1\t1\t120\t2\n2\t0\t240\t1\n3\t1\t120\t2\n");
  for (int i = 0; i < 4; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/frame-%04d.png", i);
    RgbaImage png = ReadPngAsRgba(out + name);
    ASSERT_EQ(png.width, 3);
    ASSERT_EQ(png.height, 2);
    EXPECT_EQ(png.rgba[0], 255) << "red frame 0 everywhere";
    EXPECT_EQ(png.rgba[4 * 1 + 0], 255) << "frame 1's pixel is transparent";
  }
  EXPECT_FALSE(std::filesystem::exists(out + "/frame-0004.png"));

  // Without painting on the target the picture composes in its own bitmap.
  CommandResult viaBitmap = RunPack({"render", gif, out + "2", "--options", "15"});
  ASSERT_EQ(viaBitmap.status, 0) << viaBitmap.errors;
  EXPECT_EQ(ReadText(out + "2/frames.tsv"), "0\t0\t0\t1\n1\t1\t120\t2\n");
}

TEST(RenderCommand, RefusesBadInputWithTheReadersMessage) {
  TTempFolder folder;
  const std::string bad = folder.Write("bad.gif", "GIF89a\x01");
  CommandResult result = RunPack({"render", bad, folder.path + "/out"});
  EXPECT_NE(result.status, 0);
  EXPECT_NE(result.errors.find("Premature end of data"), std::string::npos) << result.errors;

  const std::string gif = folder.Write("two.gif", gifText(twoFramesWithDisposal()));
  CommandResult dithered = RunPack({"render", gif, folder.path + "/d", "--options", "519"});
  EXPECT_NE(dithered.status, 0);
  EXPECT_NE(dithered.errors.find("dithered"), std::string::npos) << dithered.errors;
  CommandResult colour = RunPack({"render", gif, folder.path + "/c", "--background", "12345"});
  EXPECT_NE(colour.status, 0);
  EXPECT_TRUE(RunPack({"render", gif, folder.path + "/lowcolour", "--options", "1551"}).status == 0)
      << "the default only dithers on low-colour screens";
}

TEST(RenderCommand, APainterStoppingOnItsFirstFrameFailsTheRenderAsAStillPictureDoes) {
  // No colour table anywhere: the first frame cannot be built.
  TTempFolder folder;
  for (size_t frames : {1u, 2u}) {
    GifPlan plan;
    plan.global.clear();
    plan.frames.assign(frames, FramePlan{0, 0, 2, 2, {1, 1, 1, 1}});
    const std::string gif = folder.Write("no-colours.gif", gifText(plan));
    CommandResult result = RunPack({"render", gif, folder.path + "/out" + std::to_string(frames)});
    EXPECT_EQ(result.status, 1) << frames << " frames";
    EXPECT_NE(result.errors.find("No global or local color table defined"), std::string::npos) << result.errors;
    EXPECT_EQ(result.output.find("frames painted"), std::string::npos) << result.output;
  }
}

TEST(RenderCommand, RefusesAScreenItCannotRenderBeforeWritingAnything) {
  // The reader takes a screen far larger than its frames; rendering would
  // need all of it at once.
  TTempFolder folder;
  struct Case {
    int w, h;
    const char* why;
  };
  for (const Case& c : {Case{0, 3, "is empty"}, Case{3, 0, "is empty"}, Case{10000, 10000, "is too large to render"}}) {
    GifPlan plan;
    plan.width = uint16_t(c.w), plan.height = uint16_t(c.h);
    plan.frames = {FramePlan{0, 0, 2, 2, {1, 1, 1, 1}}};
    const std::string gif = folder.Write("screen.gif", gifText(plan));
    const std::string out = folder.path + "/out";
    CommandResult result = RunPack({"render", gif, out});
    EXPECT_EQ(result.status, 1) << c.w << "x" << c.h;
    EXPECT_NE(result.errors.find("logical screen of " + std::to_string(c.w) + " x " + std::to_string(c.h) +
                                 " pixels " + c.why),
              std::string::npos)
        << result.errors;
    EXPECT_FALSE(std::filesystem::exists(out)) << "nothing is written";
  }
}

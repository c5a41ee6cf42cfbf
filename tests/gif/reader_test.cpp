// Reading GIF streams into the model: tolerance rules, warnings, errors,
// progress and stream positions.
#include <gtest/gtest.h>

#include "gif/gif_extension_blocks.h"
#include "gif_test_support.h"
#include "tools/lib/gif_writer.h"

using namespace pellux;

namespace {

using gif_writer::TGifBuilder;

// Four colours keep pixel values within 0 to 3, which matches the code size of 2 used for the
// frames.
const std::vector<gif_writer::Rgb> kFourColors = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};

// A 2x2 frame with pixels 0,1,2,3.
TGifBuilder& AddSmallFrame(TGifBuilder& b, uint16_t left = 0, uint16_t top = 0) {
  return b.Frame(left, top, 2, 2, {0, 1, 2, 3}, 2);
}

TGifBuilder Start(std::string_view signature = "GIF89a", uint16_t w = 4, uint16_t h = 4) {
  TGifBuilder b;
  b.Header(signature).ScreenWithColors(w, h, kFourColors);
  return b;
}

TEST(GifReader, ReadsHeaderFramesAndColourTables) {
  TGifBuilder b = Start();
  AddSmallFrame(b);
  b.Frame(1, 2, 3, 1, {3, 2, 1}, 2, false, {{9, 8, 7}, {6, 5, 4}});
  b.Trailer();
  TRecordingPicture p;
  ASSERT_EQ(p.Load(b.Data()), "");
  EXPECT_TRUE(p.warnings.empty());
  EXPECT_EQ(p.image.GetWidth(), 4);
  EXPECT_EQ(p.image.GetHeight(), 4);
  EXPECT_EQ(p.image.Header().GlobalColorTable.Count(), 4);
  EXPECT_EQ(p.image.Header().GlobalColorTable.ColorAt(1), MakeColor(255, 0, 0));
  EXPECT_FALSE(p.image.Header().GlobalColorTable.SortFlag);
  ASSERT_EQ(p.image.Frames().Count(), 2);
  EXPECT_EQ(p.Pixels(0), (Bytes{0, 1, 2, 3}));
  TGIFSubImage& f = p.Frame(1);
  EXPECT_EQ(f.BoundsRect(), Rect(1, 2, 4, 3));
  EXPECT_EQ(f.LocalColorTable().Count(), 2);
  EXPECT_EQ(f.LocalColorTable().ColorAt(1), MakeColor(6, 5, 4));
  EXPECT_EQ(&f.EffectiveColorTable(), &f.LocalColorTable());
  EXPECT_EQ(p.Pixels(1), (Bytes{3, 2, 1}));
  EXPECT_EQ(p.stream.Position(), p.stream.Size());  // after the trailer
}

TEST(GifReader, SignatureRules) {
  struct Case {
    Bytes prefix;
    std::string signature;
    std::string error;
  };
  const Case cases[] = {
      {{}, "gif89a", ""},
      {{}, "GIF12z", ""},  // the version is never examined
      {{1, 2, 3, 4}, "GIF89a", ""},
      {{1, 2, 3, 4, 5}, "GIF89a", "Invalid GIF signature"},
      {{}, "GIX89a", "Invalid GIF signature"},
  };
  for (const Case& c : cases) {
    TGifBuilder b;
    b.Bytes(c.prefix).Header(c.signature).Screen(1, 1).Trailer();
    TRecordingPicture p;
    EXPECT_EQ(p.Load(b.Data()), c.error) << c.signature << " after " << c.prefix.size();
    EXPECT_TRUE(p.warnings.empty());
  }
}

TEST(GifReader, ShortFixedPartsArePrematureEnd) {
  TGifBuilder full = Start();
  AddSmallFrame(full).Trailer();
  // Cut inside the signature, the screen descriptor, the global table and the
  // image descriptor.
  for (size_t cut : {size_t{3}, size_t{9}, size_t{15}, size_t{22}}) {
    TGifBuilder b = full;
    b.Truncate(cut);
    TRecordingPicture p;
    p.stream.Write("xyz", 3);  // the GIF sits behind other bytes
    p.stream.Write(b.Data().data(), static_cast<int64_t>(b.Size()));
    p.stream.SetPosition(3);
    EXPECT_EQ(p.LoadFromCurrentPosition(), "Premature end of data") << cut;
    EXPECT_EQ(p.stream.Position(), 3) << cut;
  }
}

TEST(GifReader, EmptyPictureAndZeroBytesBetweenBlocks) {
  TGifBuilder empty;
  empty.Header().Screen(5, 5).Trailer();
  TRecordingPicture p;
  ASSERT_EQ(p.Load(empty.Data()), "");
  EXPECT_EQ(p.image.Frames().Count(), 0);
  EXPECT_TRUE(p.image.GetEmpty());

  TGifBuilder b = Start();
  AddSmallFrame(b).Byte(0).Byte(0);
  AddSmallFrame(b).Byte(0).Trailer();
  ASSERT_EQ(p.Load(b.Data()), "");
  EXPECT_EQ(p.image.Frames().Count(), 2);
  EXPECT_TRUE(p.warnings.empty());
}

TEST(GifReader, ExtensionsAfterTheLastImageFormOneMoreFrame) {
  TGifBuilder b = Start();
  AddSmallFrame(b).Comment({"done"}).Trailer();
  TRecordingPicture p;
  ASSERT_EQ(p.Load(b.Data()), "");
  ASSERT_EQ(p.image.Frames().Count(), 2);
  TGIFSubImage& last = p.Frame(1);
  EXPECT_TRUE(last.IsEmpty());
  EXPECT_EQ(last.Width(), 0);
  ASSERT_EQ(last.Extensions().Count(), 1);
  auto* comment = dynamic_cast<TGIFCommentExtension*>(last.Extensions().ExtensionItems(0));
  ASSERT_NE(comment, nullptr);
  EXPECT_EQ(comment->Lines, Strings{"done"});
}

TEST(GifReader, FirstGraphicControlCountsAnyOneSetsTransparency) {
  TGifBuilder b = Start();
  b.GraphicControl(0x00, 7, 1).GraphicControl(0x01, 9, 2);
  AddSmallFrame(b).Trailer();
  TRecordingPicture p;
  ASSERT_EQ(p.Load(b.Data()), "");
  TGIFSubImage& f = p.Frame(0);
  ASSERT_EQ(f.Extensions().Count(), 2);
  EXPECT_EQ(f.ControlExtension, f.Extensions().ExtensionItems(0));
  EXPECT_EQ(f.ControlExtension->Delay(), 7);
  EXPECT_TRUE(f.TransparentFlag);
}

TEST(GifReader, MissingTrailerIsFineAStrayBlockIsWarned) {
  TGifBuilder b = Start();
  AddSmallFrame(b);
  TRecordingPicture p;
  ASSERT_EQ(p.Load(b.Data()), "");
  EXPECT_EQ(p.image.Frames().Count(), 1);
  EXPECT_TRUE(p.warnings.empty());

  b.Byte(0x99);
  AddSmallFrame(b).Trailer();
  ASSERT_EQ(p.Load(b.Data()), "");
  EXPECT_EQ(p.image.Frames().Count(), 1);
  EXPECT_EQ(p.Messages(), (Strings{"Unknown GIF block type", "Invalid Image trailer"}));
  EXPECT_EQ(p.warnings[0].sender, &p.image.Frames());
}

TEST(GifReader, StrayByteAmongExtensions) {
  // A zero ends the frame (extensions only); the frame list skips it.
  TGifBuilder b = Start();
  b.GraphicControl(0, 5, 0).Byte(0);
  AddSmallFrame(b).Trailer();
  TRecordingPicture p;
  ASSERT_EQ(p.Load(b.Data()), "");
  ASSERT_EQ(p.image.Frames().Count(), 2);
  EXPECT_TRUE(p.Frame(0).IsEmpty());
  EXPECT_EQ(p.Frame(0).Extensions().Count(), 1);
  EXPECT_EQ(p.Messages(), Strings{"Invalid extension introducer"});
  EXPECT_EQ(p.warnings[0].sender, &p.Frame(0).Extensions());
}

TEST(GifReader, ZeroSizeFrameTakesTheScreenSize) {
  TGifBuilder b = Start("GIF89a", 100, 80);
  b.ImageDescriptor(0, 0, 0, 5).ImageData(2, gif_writer::LzwEncode({1, 1, 1}, 2)).Trailer();
  TRecordingPicture p;
  ASSERT_EQ(p.Load(b.Data()), "");
  TGIFSubImage& f = p.Frame(0);
  EXPECT_EQ(f.Width(), 100);
  EXPECT_EQ(f.Height(), 80);
  EXPECT_EQ(f.PixelDataSize(), 8000);
  EXPECT_EQ(f.PixelAt(2, 0), 1);
  EXPECT_EQ(f.PixelAt(3, 0), 0);
  EXPECT_EQ(p.Messages(), Strings{"Image exceeds Logical Screen size"});
  EXPECT_EQ(p.warnings[0].sender, &f);
}

TEST(GifReader, FramesBeyondTheCanvasLimitFailTheReadLargeScreensDoNot) {
  // 8192 x 8192 is exactly the limit. It holds for what is allocated, the
  // frames; a screen larger than that with small frames reads.
  const std::string tooLarge = " pixels is larger than the 67108864 pixels a picture may have";
  struct Case {
    const char* name;
    uint16_t screenW, screenH, frameW, frameH;
    std::string error;
    int framesKept;
  };
  const Case cases[] = {
      {"screen at the limit, frame taking its size", 8192, 8192, 0, 0, "", 2},
      {"screen one row past, small frames", 8192, 8193, 2, 2, "", 2},
      {"largest screen, small frames", 65535, 65535, 2, 2, "", 2},
      {"frame of no size taking a screen one row past", 8192, 8193, 0, 0, "A frame of 8192 x 8193" + tooLarge, 1},
      {"frame past a small screen", 4, 4, 65535, 1025, "A frame of 65535 x 1025" + tooLarge, 1},
  };
  for (const Case& c : cases) {
    TGifBuilder b = Start("GIF89a", c.screenW, c.screenH);
    AddSmallFrame(b);
    b.ImageDescriptor(0, 0, c.frameW, c.frameH).ImageData(2, gif_writer::LzwEncode({1, 2}, 2)).Trailer();
    TRecordingPicture p;
    EXPECT_EQ(p.Load(b.Data()), c.error) << c.name;
    EXPECT_EQ(p.image.Frames().Count(), c.framesKept) << c.name;
    if (!c.error.empty()) {
      EXPECT_EQ(p.stream.Position(), 0) << c.name;
    }
  }
}

TEST(GifReader, FrameBeyondThePixelBudgetFailsWithOutOfMemoryAndKeepsEarlierFrames) {
  TGifBuilder b = Start();
  AddSmallFrame(b);
  AddSmallFrame(b).Trailer();
  TRecordingPicture p;
  p.image.PixelBudget = 6;
  EXPECT_EQ(p.Load(b.Data()), "Out of memory");
  EXPECT_EQ(p.image.Frames().Count(), 1);
  EXPECT_EQ(p.stream.Position(), 0);
  EXPECT_EQ(p.image.PixelBytesInUse(), 4);
}

TEST(GifReader, FailedReadKeepsCompletedFramesAndRewinds) {
  TGifBuilder b = Start();
  AddSmallFrame(b);
  b.Byte(0x21).Byte(0x42).Trailer();  // a label nobody knows
  TRecordingPicture p;
  EXPECT_EQ(p.Load(b.Data()), "Unknown extension type");
  EXPECT_EQ(p.image.Frames().Count(), 1);
  EXPECT_EQ(p.stream.Position(), 0);
  // A new read starts from an empty picture.
  TGifBuilder again = Start();
  again.Trailer();
  ASSERT_EQ(p.Load(again.Data()), "");
  EXPECT_EQ(p.image.Frames().Count(), 0);
}

TEST(GifReader, FreeingAFailedFrameLeavesTheScreenAlone) {
  // The first frame reaches past the screen; the second, placed further
  // right, fails in its local colour table and is freed.
  TGifBuilder b = Start();
  b.Frame(0, 0, 10, 1, Bytes(10, 1), 2);
  b.ImageDescriptor(8, 0, 1, 1, 0x87).Bytes({1, 2, 3});
  TRecordingPicture p;
  EXPECT_EQ(p.Load(b.Data()), "Premature end of data");
  EXPECT_EQ(p.image.Frames().Count(), 1);
  EXPECT_EQ(p.image.GetWidth(), 4);
}

TEST(GifReader, ProgressNotifications) {
  struct Step {
    TGIFObject* sender;
    TProgressStage stage;
    int percent;
    bool redraw;
  };
  TGifBuilder b = Start();
  AddSmallFrame(b);
  AddSmallFrame(b).Trailer();
  for (bool fail : {false, true}) {
    TRecordingPicture p;
    std::vector<Step> steps;
    p.image.OnProgress = [&](TGIFObject* s, TProgressStage st, int pct, bool redraw, const TRect& r,
                             const std::string& msg) {
      EXPECT_EQ(r, TRect{});
      EXPECT_EQ(msg, "Loading...");
      steps.push_back({s, st, pct, redraw});
    };
    TGifBuilder data = b;
    if (fail) data.Truncate(data.Size() - 1).Byte(0x21).Byte(0x42);  // an unknown extension
    p.stream.Write("prefix----", 10);
    p.stream.Write(data.Data().data(), static_cast<int64_t>(data.Size()));
    p.stream.SetPosition(10);
    p.LoadFromCurrentPosition();
    const int64_t size = p.stream.Size();
    ASSERT_EQ(steps.size(), 4u);
    EXPECT_EQ(steps[2].sender, &p.image.Frames());
    EXPECT_EQ(steps[0].sender, &p.image);
    EXPECT_EQ(steps[0].stage, TProgressStage::psStarting);
    EXPECT_EQ(steps[0].percent, 0);
    EXPECT_FALSE(steps[0].redraw);
    EXPECT_EQ(steps[1].sender, &p.image.Frames());
    EXPECT_EQ(steps[1].stage, TProgressStage::psRunning);
    const int64_t firstEnd = 10 + 6 + 7 + 12 + 10 + 1 + 1 + 3 + 1;  // header..first frame's terminator
    EXPECT_EQ(steps[1].percent, static_cast<int>((firstEnd * 100 + size / 2) / size));
    EXPECT_EQ(steps.back().stage, TProgressStage::psEnding);
    EXPECT_EQ(steps.back().percent, fail ? 0 : 100);
    EXPECT_TRUE(steps.back().redraw);
  }
}

}  // namespace

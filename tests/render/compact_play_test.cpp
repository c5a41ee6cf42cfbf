// Every GIF of the corpus read twice, as an ordinary picture and as a
// compact one (frames kept encoded, bitmaps dropped once painted), and
// played for two passes as the viewer plays a large picture: the same warnings, the same
// progress reports, the same stream position, the same frames at the same
// times; and afterwards the compact picture holds no decoded pixels and an
// animation no bitmap.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gif/gif_image.h"
#include "gif/gif_subimage.h"
#include "tools/lib/gif_writer.h"
#include "tools/lib/render_player.h"

using namespace pellux;

namespace fs = std::filesystem;

namespace {

// Enough to play every corpus file but the few largest within seconds.
constexpr int64_t kMaxPlayedPixels = 12'000'000;

struct Outcome {
  std::string error;
  int64_t position = 0;
  std::vector<std::string> reports;  // warnings and progress, in order
  std::vector<std::string> frames;   // index, wait, disposal and a pixel hash
  int bitmapsKept = 0;
  // Read, with frames on a screen of some size, small enough to play here.
  bool playable = false;
};

std::string Describe(TGIFImage& image, TGIFObject* sender) {
  for (int i = 0; i < image.Frames().Count(); ++i)
    if (sender == image.Frames().SubImages(i)) return "frame " + std::to_string(i);
  return sender == &image ? "picture" : "item";
}

Outcome ReadAndPlay(const std::vector<uint8_t>& bytes, bool compact, int64_t keptBitmapBytes = 0) {
  Outcome run;
  TGIFImage image;
  image.CompactFrames = compact;
  image.KeptBitmapBytes = keptBitmapBytes;  // 0: every bitmap is dropped once painted
  image.OnGIFWarning = [&](TGIFObject* sender, int, const std::string& message) {
    run.reports.push_back("warning " + Describe(image, sender) + ": " + message);
  };
  image.OnProgress = [&](TGIFObject* sender, TProgressStage stage, int percent, bool redraw, const TRect&,
                         const std::string& message) {
    run.reports.push_back("progress " + Describe(image, sender) + " " + std::to_string(int(stage)) + " " +
                          std::to_string(percent) + (redraw ? " redraw " : " ") + message);
  };
  TMemoryStream stream;
  stream.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
  stream.SetPosition(0);
  try {
    image.LoadFromStream(stream);
  } catch (const Exception& e) {
    run.error = e.Message();
  }
  run.position = stream.Position();
  if (!run.error.empty()) return run;

  int64_t pixels = 0;
  for (int i = 0; i < image.Frames().Count(); ++i) pixels += image.Frames().SubImages(i)->PixelDataSize();
  if (pixels > kMaxPlayedPixels || int64_t(image.GetWidth()) * image.GetHeight() > kMaxPlayedPixels) return run;
  run.playable = !image.GetEmpty() && image.GetWidth() > 0 && image.GetHeight() > 0;
  try {
    render_player::Options options;
    options.passes = 2;
    render_player::Play(image, options, [&](const render_player::PaintedFrame& f) {
      uint64_t hash = 1469598103934665603ull;
      for (int i = 0; i < f.width * f.height; ++i) hash = (hash ^ f.pixels[i]) * 1099511628211ull;
      run.frames.push_back(std::to_string(f.frameIndex) + " " + std::to_string(f.waitMs) + " " +
                           std::to_string(f.disposal) + " " + std::to_string(hash));
    });
  } catch (const Exception& e) {
    run.error = "play: " + e.Message();
  }
  if (compact) {
    for (int i = 0; i < image.Frames().Count(); ++i) {
      const TGIFSubImage& frame = *image.Frames().SubImages(i);
      // A still picture is drawn without a painter and keeps its one bitmap.
      run.bitmapsKept += frame.Bitmap ? 1 : 0;
      const bool bitmapKept = frame.Bitmap && image.Frames().Count() > 1 && keptBitmapBytes == 0;
      // The first frame waits decoded for a first paint, which an empty area never gets.
      const bool waitsForPaint = i == 0 && run.frames.empty();
      if ((frame.PixelData() && !waitsForPaint) || bitmapKept) run.error += " frame " + std::to_string(i) + " still decoded";
    }
  }
  return run;
}

// The ordinary picture's outcome, after checking the compact one against it.
Outcome ExpectSame(const std::vector<uint8_t>& bytes) {
  const Outcome plain = ReadAndPlay(bytes, false);
  const Outcome compact = ReadAndPlay(bytes, true);
  EXPECT_EQ(compact.error, plain.error);
  EXPECT_EQ(compact.position, plain.position);
  EXPECT_EQ(compact.reports, plain.reports);
  EXPECT_EQ(compact.frames, plain.frames);
  EXPECT_EQ(compact.playable, plain.playable);
  return plain;
}

TEST(CompactPlay, TransparentFramesWithEveryDisposalShowTheSame) {
  using gif_writer::Rgb;
  std::vector<Rgb> colours;
  for (int i = 0; i < 16; ++i) colours.push_back(Rgb{uint8_t(i * 16), uint8_t(255 - i * 16), uint8_t(i * 5)});
  auto pattern = [](int count, int seed) {
    std::vector<uint8_t> pixels(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) pixels[size_t(i)] = static_cast<uint8_t>((i * seed + i / 7) % 16);
    return pixels;
  };
  gif_writer::TGifBuilder b;
  b.Header().ScreenWithColors(24, 20, colours).Loop(0);
  b.GraphicControl(0x05, 3, 2).Frame(0, 0, 24, 20, pattern(480, 3), 4);      // keep, index 2 clear
  b.GraphicControl(0x0D, 4, 5).Frame(4, 3, 10, 9, pattern(90, 5), 4, true);  // restore previous, interlaced
  b.GraphicControl(0x09, 2, 7).Frame(8, 6, 12, 12, pattern(144, 7), 4);      // restore background
  b.GraphicControl(0x04, 5, 0).Frame(2, 2, 6, 6, pattern(36, 11), 4);
  const std::vector<uint8_t> gif = b.Trailer().Take();
  EXPECT_EQ(ExpectSame(gif).frames.size(), 8u);  // two passes

  // Small enough to keep: every bitmap is still there after the passes.
  const Outcome kept = ReadAndPlay(gif, true, TGIFImage::kDefaultKeptBitmapBytes);
  EXPECT_EQ(kept.error, "");
  EXPECT_EQ(kept.bitmapsKept, 4);
}

TEST(CompactPlay, EveryCorpusGifShowsAndReportsTheSame) {
  const fs::path corpus = PELLUX_CORPUS_DIR;
  if (!fs::is_directory(corpus)) GTEST_SKIP() << "GIF corpus not found at " << corpus;
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(corpus))
    if (entry.path().extension() == ".gif") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty());
  for (const fs::path& path : files) {
    SCOPED_TRACE(path.string());
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    const Outcome plain = ExpectSame(bytes);
    // Every GIF that can be played is, both ways: the comparison above
    // holds its frames, or the same error, never two empty lists.
    if (plain.playable) {
      EXPECT_TRUE(!plain.frames.empty() || !plain.error.empty()) << "nothing played";
    }
  }
}

}  // namespace

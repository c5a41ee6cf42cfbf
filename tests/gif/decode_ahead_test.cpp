// Frames decoded ahead on threads against the reader decoding alone: the
// same warnings and progress in the same order at the same stream
// positions, the same error, the same frames and pixels, also when a
// handler throws in the middle of the read.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <typeinfo>

#include "gif/gif_decode_ahead.h"
#include "gif/gif_image.h"
#include "tests/support/forwarding_stream.h"
#include "tools/lib/gif_writer.h"

using namespace pellux;

namespace {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

struct Trace {
  std::vector<std::string> events;  // warnings and progress, each with the stream position
  std::string error;                // exception type and message, or empty
  int64_t position = 0;
  int64_t pixelBytes = 0;
  std::vector<std::string> frames;  // size, compactness and a hash of the pixels
  bool operator==(const Trace&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Trace& t) {
  out << "error '" << t.error << "' at " << t.position << ", " << t.pixelBytes << " pixel bytes\n";
  for (const std::string& e : t.events) out << "  " << e << "\n";
  for (const std::string& f : t.frames) out << "  frame " << f << "\n";
  return out;
}

uint64_t Hash(const uint8_t* p, int32_t size) {
  uint64_t h = 1469598103934665603ull;
  for (int32_t i = 0; i < size; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

struct Stop {
  int atWarning = -1;   // the handler throws at this warning (0-based)
  int atProgress = -1;  // or at this progress event
  int64_t budget = TGIFImage::kDefaultPixelBudget;
};

// Frames the reader took from the threads, over all reads so far: proof that
// the comparisons compare two roads.
int g_framesTakenAhead = 0;

enum class Scheduling {
  Waiting,  // the reader leaves every frame it can to the threads
  Free,     // whatever the threads get done before the reader comes
  Wrapped,  // as Waiting, through a wrapping stream with its bytes given
};

Trace Read(const Bytes& gif, int threads, bool compact, Stop stop = {},
           Scheduling scheduling = Scheduling::Waiting) {
  TGIFImage image;
  image.DecodeThreads = threads;
  image.WaitForDecodeAhead = scheduling != Scheduling::Free;
  image.CompactFrames = compact;
  image.PixelBudget = stop.budget;
  TMemoryStream stream;
  stream.Write(gif.data(), static_cast<int64_t>(gif.size()));
  stream.SetPosition(0);
  Trace t;
  int warnings = 0, progress = 0;
  image.OnGIFWarning = [&](TGIFObject* sender, int severity, const std::string& message) {
    t.events.push_back("W " + std::string(typeid(*sender).name()) + " " + std::to_string(severity) + " @" +
                       std::to_string(stream.Position()) + " frames " + std::to_string(image.Frames().Count()) +
                       ": " + message);
    if (warnings++ == stop.atWarning) throw Exception("stopped at a warning");
  };
  image.OnProgress = [&](TGIFObject*, TProgressStage stage, int percent, bool redraw, const TRect&,
                         const std::string& message) {
    t.events.push_back("P " + std::to_string(static_cast<int>(stage)) + " " + std::to_string(percent) + " " +
                       std::to_string(redraw) + " @" + std::to_string(stream.Position()) + ": " + message);
    if (stage == TProgressStage::psRunning && image.DecodeAhead())
      g_framesTakenAhead = std::max(g_framesTakenAhead, image.DecodeAhead()->FramesTaken());
    if (progress++ == stop.atProgress) throw EAbort("stopped at progress");
  };
  try {
    TForwardingStream wrapper(stream);
    if (scheduling == Scheduling::Wrapped)
      image.LoadFromStream(wrapper, stream.Bytes());
    else
      image.LoadFromStream(stream);
  } catch (const std::exception& e) {
    t.error = std::string(typeid(e).name()) + ": " + e.what();
  }
  t.position = stream.Position();
  t.pixelBytes = image.PixelBytesInUse();
  image.OnGIFWarning = nullptr;
  for (int i = 0; i < image.Frames().Count(); ++i) {
    TGIFSubImage& frame = *image.Frames().SubImages(i);
    const uint8_t* pixels = frame.ReadablePixels();
    t.frames.push_back(std::to_string(frame.PixelDataSize()) + (frame.IsCompact() ? " compact " : " ") +
                       std::to_string(pixels ? Hash(pixels, frame.PixelDataSize()) : 0));
    frame.ReleaseDecodedPixels();
  }
  return t;
}

int CountWarnings(const Trace& t) {
  return static_cast<int>(std::count_if(t.events.begin(), t.events.end(), [](auto& e) { return e[0] == 'W'; }));
}

// Compares the two roads on one input, then with a handler that throws at
// each of the first warnings and progress events.
void ExpectSameRead(const Bytes& gif, bool compact, int stops) {
  const Trace alone = Read(gif, 0, compact);
  ASSERT_EQ(Read(gif, 3, compact), alone);
  ASSERT_EQ(Read(gif, 3, compact, Stop{}, Scheduling::Free), alone);
  const int warnings = std::min(CountWarnings(alone), stops);
  for (int k = 0; k < warnings; ++k) {
    SCOPED_TRACE("handler throws at warning " + std::to_string(k));
    ASSERT_EQ(Read(gif, 3, compact, Stop{k, -1}), Read(gif, 0, compact, Stop{k, -1}));
  }
  const int events = std::min(static_cast<int>(alone.events.size()) - warnings, stops);
  for (int k = 0; k < events; k += 3) {
    SCOPED_TRACE("handler throws at progress " + std::to_string(k));
    ASSERT_EQ(Read(gif, 3, compact, Stop{-1, k}), Read(gif, 0, compact, Stop{-1, k}));
  }
}

Bytes Pattern(size_t count, int colours, int seed) {
  Bytes pixels(count);
  for (size_t i = 0; i < count; ++i) pixels[i] = static_cast<uint8_t>((i * 7 + i / 13 + seed) % colours);
  return pixels;
}

// Frames whose data runs out without an end code (a warning in the decode
// and one more while it finishes), between whole frames; transparent fill.
Bytes FramesCutShort() {
  gif_writer::TCodePacker packer;
  for (auto [code, width] : std::vector<std::pair<int, int>>{{4, 3}, {1, 3}, {2, 3}}) packer.Put(code, width);
  gif_writer::TGifBuilder b;
  b.Header().Screen(40, 30);
  for (int i = 0; i < 4; ++i) {
    b.Frame(0, 0, 40, 30, Pattern(1200, 256, i));
    b.GraphicControl(0x01, 10, 3).ImageDescriptor(0, 0, 3, 3).ImageData(2, packer.Bytes());
  }
  return b.Trailer().Take();
}

std::vector<fs::path> CorpusFiles() {
  std::vector<fs::path> files;
  const fs::path corpus = PELLUX_CORPUS_DIR;
  if (!fs::is_directory(corpus)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(corpus)) {
    std::string ext = entry.path().extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    if (entry.is_regular_file() && ext == ".gif") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

Bytes ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Cut short at a few places, and bytes overwritten past the header.
std::vector<Bytes> Damaged(const Bytes& gif, uint32_t seed, bool few) {
  std::vector<Bytes> out;
  for (int cut : {97, 61, 23}) out.emplace_back(gif.begin(), gif.begin() + gif.size() * cut / 100);
  if (few || gif.size() < 64) return out;
  uint32_t state = seed * 2654435761u + 1;
  auto next = [&state] { return state = state * 1664525u + 1013904223u; };
  for (int variant = 0; variant < 3; ++variant) {
    Bytes copy = gif;
    for (int i = 0; i < 4; ++i) copy[13 + next() % (copy.size() - 13)] = static_cast<uint8_t>(next() >> 24);
    out.push_back(std::move(copy));
  }
  return out;
}

TEST(DecodeAhead, FramesCutShortReadTheSameWhateverTheHandlersDo) {
  g_framesTakenAhead = 0;
  for (bool compact : {false, true}) {
    SCOPED_TRACE(compact ? "compact" : "plain");
    ExpectSameRead(FramesCutShort(), compact, 12);
  }
  EXPECT_GT(g_framesTakenAhead, 0);
}

TEST(DecodeAhead, WrappedStreamWithItsBytesGivenReadsAhead) {
  g_framesTakenAhead = 0;
  for (bool compact : {false, true}) {
    SCOPED_TRACE(compact ? "compact" : "plain");
    const Bytes gif = FramesCutShort();
    EXPECT_EQ(Read(gif, 3, compact, Stop{}, Scheduling::Wrapped), Read(gif, 0, compact));
  }
  EXPECT_GT(g_framesTakenAhead, 0);
}

TEST(DecodeAhead, FrameOverTheBudgetEndsTheReadAsAlone) {
  gif_writer::TGifBuilder b;
  b.Header().Screen(64, 64);
  for (int i = 0; i < 6; ++i) b.Frame(0, 0, 64, 64, Pattern(4096, 200, i));
  const Bytes gif = b.Trailer().Take();
  for (bool compact : {false, true}) {
    const Stop overBudget{-1, -1, 4096 * 3};
    const Trace alone = Read(gif, 0, compact, overBudget);
    EXPECT_NE(alone.error, "");
    EXPECT_EQ(Read(gif, 3, compact, overBudget), alone);
  }
}

TEST(DecodeAhead, CorpusAndDamagedCopiesReadTheSame) {
  const std::vector<fs::path> files = CorpusFiles();
  if (files.empty()) GTEST_SKIP() << "corpus not found at " << PELLUX_CORPUS_DIR;
  uint32_t seed = 0;
  g_framesTakenAhead = 0;
  for (const fs::path& path : files) {
    SCOPED_TRACE(path.string());
    const Bytes gif = ReadFile(path);
    const bool large = gif.size() > (256 << 10);
    ExpectSameRead(gif, ++seed % 2 == 0, large ? 0 : 4);
    for (const Bytes& damaged : Damaged(gif, seed, large)) {
      SCOPED_TRACE("damaged copy of " + std::to_string(damaged.size()) + " bytes");
      ExpectSameRead(damaged, seed % 2 == 1, large ? 0 : 3);
    }
  }
  EXPECT_GT(g_framesTakenAhead, 0);
}

}  // namespace

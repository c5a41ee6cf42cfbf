// Hiding data in real GIFs: the data reads back through the viewer's reader,
// the painted frames equal the original's when the colours fit, and
// photographs keep their look when they have to lose colours.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>

#include "gif/gif_extension_blocks.h"
#include "gif/gif_image.h"
#include "gif/gif_subimage.h"
#include "hidden/fish_image.h"
#include "tests/hidden/hidden_fixtures.h"
#include "tools/lib/hidden_writer.h"
#include "tools/lib/render_compare.h"

using namespace pellux;

namespace fs = std::filesystem;
using hidden_test::TBytesStream;
using hidden_writer::HideOptions;
using hidden_writer::HideReport;

namespace {

std::vector<uint8_t> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<uint8_t> Noise(size_t count, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(count);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}

int FrameCount(const std::vector<uint8_t>& gif) {
  try {
    TBytesStream stream(gif);
    TGIFImage picture;
    picture.LoadFromStream(stream);
    return picture.Frames().Count();
  } catch (const std::exception&) {
    return 0;
  }
}

std::vector<uint8_t> ReadBack(const std::vector<uint8_t>& gif) {
  TBytesStream stream(gif);
  TFishImage fish;
  fish.LoadCarrier(stream);
  TMemoryStream extracted;
  if (fish.HasPayload()) fish.ExtractPayload(&extracted);
  return extracted.Bytes();
}

// Every animated GIF of the corpus the viewer reads, but the damaged ones.
std::vector<fs::path> AnimatedGifs(const fs::path& corpus) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::recursive_directory_iterator(corpus)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".gif") continue;
    if (fs::relative(entry.path(), corpus).begin()->string() == "broken") continue;
    if (FrameCount(ReadFile(entry.path())) > 1) found.push_back(entry.path());
  }
  std::sort(found.begin(), found.end());
  return found;
}

// Refusals that describe the carrier rather than a fault of the builder.
bool CarrierRefusal(const std::string& why) {
  for (const char* reason : {"room for", "usable pixels", "cannot be rewritten", "differently", "no colour table",
                             "no image of its own", "zero size", "stray byte", "ends in the middle",
                             "transparent indices share"})
    if (why.find(reason) != std::string::npos) return true;
  return false;
}

const char* const kPhotographs[] = {"bench/harvesters.gif", "big/glide-opaque_gif.gif"};

struct Outcome {
  bool refused = false;
  bool changed = false;     // the builder said some frame may look different
  double worst = INFINITY;  // PSNR of the worst painted frame
  int localTables = 0;
};

// Per frame: the indices it shows, a transparent one counted once. A frame
// of no more indices than the groups a table has at `bits` has no more
// colours either, so hiding must keep it exact.
std::vector<bool> FramesThatFit(const std::vector<uint8_t>& gif, int bits) {
  TBytesStream stream(gif);
  TGIFImage picture;
  picture.LoadFromStream(stream);
  std::vector<bool> fit;
  for (int f = 0; f < picture.Frames().Count(); ++f) {
    const TGIFSubImage& frame = *picture.Frames().SubImages(f);
    std::set<uint8_t> indices;
    const uint8_t* pixels = frame.PixelData();
    for (int32_t p = 0; pixels && p < frame.PixelDataSize(); ++p) indices.insert(pixels[p]);
    if (frame.ControlExtension && frame.ControlExtension->HasTransparency())
      indices.insert(frame.ControlExtension->TransparentIndex());
    fit.push_back(indices.size() <= (size_t{256} >> bits));
  }
  return fit;
}

// Hides a few kilobytes at `bits`, checks that they read back and, unless
// the builder reported a change, that every painted frame is the original's.
Outcome HideAndCompare(const fs::path& path, int bits) {
  const std::vector<uint8_t> gif = ReadFile(path);
  HideOptions options;
  options.bitsPerSample = bits;
  HideReport report;
  std::vector<uint8_t> out, data;
  Outcome outcome;
  try {
    const int64_t room = hidden_writer::HiddenRoom(gif, bits);
    data = Noise(static_cast<size_t>(std::clamp<int64_t>(room, 1, 3000)), static_cast<uint32_t>(bits));
    out = hidden_writer::HideInGif(gif, data, options, &report);
  } catch (const hidden_writer::HideError& e) {
    EXPECT_TRUE(CarrierRefusal(e.what())) << e.what();
    outcome.refused = true;
    return outcome;
  }
  EXPECT_EQ(ReadBack(out), data);
  outcome.changed = report.pictureChanged;
  outcome.localTables = report.localTablesAdded;
  EXPECT_EQ(report.pictureChanged, !report.changedFrames.empty());
  const std::vector<bool> fit = FramesThatFit(gif, bits);
  for (size_t f = 0; f < fit.size(); ++f) {
    if (!fit[f]) continue;
    // A transparent last pixel may still have to take data; its colours stay.
    const std::string frame = "frame " + std::to_string(f);
    for (const std::string& note : report.notes) {
      EXPECT_EQ(note.rfind("reduced " + frame + " ", 0), std::string::npos) << note;
      EXPECT_EQ(note.rfind(frame + ": ", 0) == 0 && note.find("colours moved") != std::string::npos, false) << note;
    }
  }
  // A painted frame is the original's while no frame drawn so far changed.
  const auto frames = render_compare::CompareRenders(gif, out);
  EXPECT_FALSE(frames.empty());
  for (const auto& frame : frames) {
    const bool earlierChanged =
        !report.changedFrames.empty() && *report.changedFrames.begin() <= frame.frameIndex;
    if (!earlierChanged) {
      EXPECT_EQ(frame.differing, 0) << "painted frame " << frame.sequence;
    }
    outcome.worst = std::min(outcome.worst, frame.psnr);
  }
  return outcome;
}

class HideCorpus : public testing::Test {
protected:
  void SetUp() override {
    corpus_ = PELLUX_CORPUS_DIR;
    if (!fs::is_directory(corpus_)) GTEST_SKIP() << "GIF corpus not found at " << corpus_;
  }
  std::string Name(const fs::path& path) const { return fs::relative(path, corpus_).string(); }
  fs::path corpus_;
};

class HideCorpusAnimated : public HideCorpus, public testing::WithParamInterface<int> {};

TEST_P(HideCorpusAnimated, GifsGiveTheirDataBackAndLookTheSameWhenTheirColoursFit) {
  const int bits = GetParam();
  int identical = 0, reduced = 0, refused = 0;
  std::set<std::vector<uint8_t>> seen;  // the corpus holds some files twice
  for (const fs::path& path : AnimatedGifs(corpus_)) {
    // The photographs' own test covers that one.
    if (Name(path) == kPhotographs[1] || !seen.insert(ReadFile(path)).second) continue;
    SCOPED_TRACE(Name(path));
    const Outcome outcome = HideAndCompare(path, bits);
    if (outcome.refused) {
      ++refused;
    } else if (!outcome.changed) {
      ++identical;
    } else {
      ++reduced;
      // Far from noise, even where 16 colours are all that is left.
      EXPECT_GT(outcome.worst, bits == 4 ? 15 : 22);
      std::printf("  %s: worst painted frame %.2f dB\n", Name(path).c_str(), outcome.worst);
    }
  }
  std::printf("%d look the same, %d reduced, %d refused (too small)\n", identical, reduced, refused);
  EXPECT_GT(identical, 10);
  EXPECT_GT(reduced, 5);
}

INSTANTIATE_TEST_SUITE_P(Bits, HideCorpusAnimated, testing::Values(1, 2, 4));

TEST_F(HideCorpus, FramesThatShareATableButNotItsRoomKeepTheirColoursInTablesOfTheirOwn) {
  const Outcome outcome = HideAndCompare(corpus_ / kPhotographs[1], 1);
  ASSERT_FALSE(outcome.refused);
  EXPECT_FALSE(outcome.changed);
  EXPECT_GT(outcome.localTables, 0);
}

TEST_F(HideCorpus, PhotographsKeepTheirLookWhenReduced) {
  for (const char* file : kPhotographs) {
    // The frames of the second fit 128 colours each, though not together.
    for (int bits : file == kPhotographs[0] ? std::vector<int>{1, 2} : std::vector<int>{2}) {
      SCOPED_TRACE(std::string(file) + " at " + std::to_string(bits) + " bits");
      const Outcome outcome = HideAndCompare(corpus_ / file, bits);
      ASSERT_FALSE(outcome.refused);
      EXPECT_TRUE(outcome.changed);
      EXPECT_GE(outcome.worst, bits == 1 ? 30 : 27);
      std::printf("  %s at %d bits: worst painted frame %.2f dB\n", file, bits, outcome.worst);
    }
  }
}

}  // namespace

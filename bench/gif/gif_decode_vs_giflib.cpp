// Decode speed of our reader against giflib and the reference decoder on the
// same bytes, in one process, alternating. Megapixels count frame width x
// height over all frames. Usage: gif_decode_vs_giflib [file.gif ...]
// (default: the corpus's speed set). Exits non-zero when the reference
// decoder's source was not there at build time.
#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "gif/gif_image.h"
#include "tests/support/giflib_memory.h"
#include "tools/lib/usage_request.h"
#ifdef PELLUX_HAVE_WUFFS
#include "bench/gif/wuffs_reference.h"
#endif

using namespace pellux;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Opens the bytes and has DGifSlurp decode all frames at once; a failure in either step gives
// null.
GiflibFile GiflibDecode(const std::vector<uint8_t>& bytes) {
  GiflibMemoryReader reader{&bytes};
  int error = 0;
  GiflibFile gif = GiflibOpenMemory(reader, error);
  if (!gif || DGifSlurp(gif.get()) != GIF_OK) return nullptr;
  // The reader is a local of this function, so a pointer to it left in UserData would dangle once
  // the handle is returned.
  gif->UserData = nullptr;
  return gif;
}

// Loads into the same image again and again; the rewind is needed because the previous load has
// moved the stream's position.
void OurDecode(TGIFImage& image, TMemoryStream& stream) {
  image.DecodeThreads = 0;  // one thread, like the other decoders
  stream.SetPosition(0);
  image.LoadFromStream(stream);
}

// True when both give the same frames and indices.
bool SameIndices(TGIFImage& image, const GifFileType& gif, double& megapixels) {
  // Sums the pixels of the matched frames as it goes, so the total is complete only when the
  // result is true.
  megapixels = 0;
  // k counts giflib's images and i ours. They drift apart because our list can also hold entries
  // without pixels, which have no partner in SavedImages.
  int k = 0;
  for (int i = 0; i < image.Frames().Count(); ++i) {
    TGIFSubImage& f = *image.Frames().SubImages(i);
    if (f.Width() == 0 && f.PixelData() == nullptr) continue;  // extensions only
    if (k >= gif.ImageCount) return false;
    const SavedImage& s = gif.SavedImages[k++];
    const size_t size = static_cast<size_t>(s.ImageDesc.Width) * s.ImageDesc.Height;
    if (static_cast<size_t>(f.PixelDataSize()) != size) return false;
    // An empty frame has nothing to compare, and the size test keeps its possibly null pointers
    // away from memcmp.
    if (size && std::memcmp(f.PixelData(), s.RasterBits, size) != 0) return false;
    megapixels += static_cast<double>(size) / 1e6;
  }
  // Images left over on giflib's side are a mismatch too.
  return k == gif.ImageCount;
}

#ifdef PELLUX_HAVE_WUFFS
// Our frames in order, compared with the reference decoder's as they come.
struct WuffsCheck {
  // State handed through the callback's user pointer: next is our first frame not yet paired, and
  // same stays false after one mismatch.
  TGIFImage* image;
  int next = 0;
  bool same = true;
};

// Runs during the reference decode, once per frame, and must compare at once because the next
// frame is drawn into the same screen buffer.
void CompareWuffsFrame(void* user, const uint8_t* screen, size_t stride, uint32_t x0, uint32_t y0, uint32_t x1,
                       uint32_t y1) {
  auto& check = *static_cast<WuffsCheck*>(user);
  TGIFImageList& frames = check.image->Frames();
  while (check.next < frames.Count() && frames.SubImages(check.next)->PixelData() == nullptr) ++check.next;
  if (check.next >= frames.Count()) {
    check.same = false;
    return;
  }
  TGIFSubImage& f = *frames.SubImages(check.next++);
  // The reference clips frames to the screen; compare what both hold.
  const uint32_t w = x1 - x0;
  // A frame whose corner or width differs is passed over without a verdict. One cut only at the
  // bottom is still compared, over the rows that remain.
  if (static_cast<uint32_t>(f.Left()) != x0 || static_cast<uint32_t>(f.Top()) != y0) return;
  if (w != static_cast<uint32_t>(f.Width())) return;
  // The two sides are laid out differently: screen rows are stride bytes apart and start at x0,
  // while our frame's rows are packed w bytes apart and start at its own row 0.
  for (uint32_t y = y0; y < y1; ++y)
    if (std::memcmp(screen + y * stride + x0, f.PixelData() + static_cast<size_t>(y - y0) * w, w) != 0)
      check.same = false;
}
#endif

// Reads the clock only before and after the whole batch and returns the mean, so the cost of the
// clock is spread over all repeats.
template <class F>
double SecondsPerRun(F&& run, int repeats) {
  const auto start = Clock::now();
  for (int i = 0; i < repeats; ++i) run();
  return std::chrono::duration<double>(Clock::now() - start).count() / repeats;
}

}  // namespace

// Our reader alone, for instruction counts:
//   valgrind --tool=callgrind --toggle-collect="pellux::TGIFImage::LoadFromStream(pellux::TStream&)"
//     gif_decode_vs_giflib --ours-only FILE
// then instructions / (frame pixels x runs) is the cost per pixel.
int OursOnly(const char* file, int runs) {
  std::ifstream in(file, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  TMemoryStream stream;
  stream.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
  TGIFImage image;
  for (int i = 0; i < runs; ++i) OurDecode(image, stream);
  uint64_t pixels = 0;
  // Counts the frames of the last load only; the printed line gives the number of runs as a
  // separate factor.
  for (int i = 0; i < image.Frames().Count(); ++i) pixels += image.Frames().SubImages(i)->PixelDataSize();
  std::printf("%s: %llu frame pixels x %d runs\n", file, static_cast<unsigned long long>(pixels), runs);
  return 0;
}

int main(int argc, char** argv) {
  if (pellux::AsksForUsage(argc, argv)) {
    std::puts(
        "usage: gif_decode_vs_giflib [file.gif ...]   decode speed against giflib and the reference decoder\n"
        "       gif_decode_vs_giflib --ours-only FILE [REPS]   our decoder alone (for profiling)\n"
        "Without files: the corpus's speed set.");
    return 0;
  }
  if (argc >= 3 && std::strcmp(argv[1], "--ours-only") == 0) return OursOnly(argv[2], argc > 3 ? std::atoi(argv[3]) : 4);
#ifndef PELLUX_HAVE_WUFFS
  std::fprintf(stderr, "wuffs reference missing: build with PELLUX_WUFFS_SOURCE pointing at wuffs-v0.3.c\n");
  return 1;
#endif
  std::vector<fs::path> files;
  for (int i = 1; i < argc; ++i) files.emplace_back(argv[i]);
  if (files.empty()) {
    const fs::path set = fs::path(PELLUX_CORPUS_DIR) / "bench";
    if (!fs::is_directory(set)) {
      std::fprintf(stderr, "no files given and %s not found\n", set.c_str());
      return 1;
    }
    for (const auto& e : fs::directory_iterator(set))
      if (e.path().extension() == ".gif") files.push_back(e.path());
    std::sort(files.begin(), files.end());
  }

  std::printf("%-36s %9s %10s %11s %7s %10s %7s\n", "file", "Mpixels", "ours MP/s", "giflib MP/s", "ratio",
              "wuffs MP/s", "ratio");
  double logSum = 0, logSumWuffs = 0;
  int counted = 0;
  for (const fs::path& path : files) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    TMemoryStream stream;
    stream.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
    TGIFImage image;

    GiflibFile reference = GiflibDecode(bytes);
    if (!reference) {
      std::printf("%-36s giflib cannot read it\n", path.filename().c_str());
      continue;
    }
    double megapixels = 0;
    try {
      OurDecode(image, stream);
    } catch (const std::exception& e) {
      std::printf("%-36s our reader fails: %s\n", path.filename().c_str(), e.what());
      continue;
    }
    if (!SameIndices(image, *reference, megapixels)) {
      std::printf("%-36s the two readers disagree\n", path.filename().c_str());
      return 1;
    }
    reference.reset();
#ifdef PELLUX_HAVE_WUFFS
    WuffsCheck check{&image};
    if (const char* failure = wuffs_reference_decode(bytes.data(), bytes.size(), CompareWuffsFrame, &check)) {
      std::printf("%-36s the reference decoder fails: %s\n", path.filename().c_str(), failure);
      continue;
    }
    if (!check.same) {
      std::printf("%-36s ours and the reference decoder disagree\n", path.filename().c_str());
      return 1;
    }
#endif

    auto ours = [&] {
      OurDecode(image, stream);
      benchmark::DoNotOptimize(image.Frames().Count());
    };
    auto theirs = [&] {
      GiflibFile gif = GiflibDecode(bytes);
      benchmark::DoNotOptimize(gif.get());
    };
    auto wuffs = [&] {
#ifdef PELLUX_HAVE_WUFFS
      benchmark::DoNotOptimize(wuffs_reference_decode(bytes.data(), bytes.size(), nullptr, nullptr));
#endif
    };
    // Enough runs for about 20 ms per sample; the best of alternating samples.
    const double once = std::max(SecondsPerRun(theirs, 1), 1e-6);
    const int repeats = std::max(1, static_cast<int>(0.02 / once));
    double bestOurs = 1e30, bestTheirs = 1e30, bestWuffs = 1e30;
    for (int round = 0; round < 15; ++round) {
      bestOurs = std::min(bestOurs, SecondsPerRun(ours, repeats));
      bestTheirs = std::min(bestTheirs, SecondsPerRun(theirs, repeats));
      bestWuffs = std::min(bestWuffs, SecondsPerRun(wuffs, repeats));
    }
    const double oursRate = megapixels / bestOurs, theirsRate = megapixels / bestTheirs;
    const double wuffsRate = megapixels / bestWuffs;
    const double ratio = oursRate / theirsRate, ratioWuffs = oursRate / wuffsRate;
    std::printf("%-36s %9.3f %10.1f %11.1f %7.2f %10.1f %7.2f\n", path.filename().c_str(), megapixels, oursRate,
                theirsRate, ratio, wuffsRate, ratioWuffs);
    logSum += std::log(ratio);
    logSumWuffs += std::log(ratioWuffs);
    ++counted;
  }
  if (counted == 0) return 1;
  std::printf("geomean ratio vs giflib: %.2f\n", std::exp(logSum / counted));
  std::printf("geomean ratio vs wuffs: %.2f\n", std::exp(logSumWuffs / counted));
  return 0;
}

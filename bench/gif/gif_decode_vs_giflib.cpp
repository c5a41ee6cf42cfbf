// Decode speed of our reader against giflib on the same bytes, in one
// process, alternating. Megapixels count frame width x height over all
// frames. Usage: gif_decode_vs_giflib [file.gif ...] (default: the corpus's
// speed set).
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

using namespace pellux;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

GiflibFile GiflibDecode(const std::vector<uint8_t>& bytes) {
  GiflibMemoryReader reader{&bytes};
  int error = 0;
  GiflibFile gif = GiflibOpenMemory(reader, error);
  if (!gif || DGifSlurp(gif.get()) != GIF_OK) return nullptr;
  gif->UserData = nullptr;
  return gif;
}

void OurDecode(TGIFImage& image, TMemoryStream& stream) {
  stream.SetPosition(0);
  image.LoadFromStream(stream);
}

// True when both give the same frames and indices.
bool SameIndices(TGIFImage& image, const GifFileType& gif, double& megapixels) {
  megapixels = 0;
  int k = 0;
  for (int i = 0; i < image.Frames().Count(); ++i) {
    TGIFSubImage& f = *image.Frames().SubImages(i);
    if (f.Width() == 0 && f.PixelData() == nullptr) continue;  // extensions only
    if (k >= gif.ImageCount) return false;
    const SavedImage& s = gif.SavedImages[k++];
    const size_t size = static_cast<size_t>(s.ImageDesc.Width) * s.ImageDesc.Height;
    if (static_cast<size_t>(f.PixelDataSize()) != size) return false;
    if (size && std::memcmp(f.PixelData(), s.RasterBits, size) != 0) return false;
    megapixels += static_cast<double>(size) / 1e6;
  }
  return k == gif.ImageCount;
}

template <class F>
double SecondsPerRun(F&& run, int repeats) {
  const auto start = Clock::now();
  for (int i = 0; i < repeats; ++i) run();
  return std::chrono::duration<double>(Clock::now() - start).count() / repeats;
}

}  // namespace

int main(int argc, char** argv) {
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

  std::printf("%-36s %9s %12s %12s %7s\n", "file", "Mpixels", "ours MP/s", "giflib MP/s", "ratio");
  double logSum = 0;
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

    auto ours = [&] {
      OurDecode(image, stream);
      benchmark::DoNotOptimize(image.Frames().Count());
    };
    auto theirs = [&] {
      GiflibFile gif = GiflibDecode(bytes);
      benchmark::DoNotOptimize(gif.get());
    };
    // Enough runs for about 20 ms per sample; the best of alternating samples.
    const double once = std::max(SecondsPerRun(theirs, 1), 1e-6);
    const int repeats = std::max(1, static_cast<int>(0.02 / once));
    double bestOurs = 1e30, bestTheirs = 1e30;
    for (int round = 0; round < 15; ++round) {
      bestOurs = std::min(bestOurs, SecondsPerRun(ours, repeats));
      bestTheirs = std::min(bestTheirs, SecondsPerRun(theirs, repeats));
    }
    const double oursRate = megapixels / bestOurs, theirsRate = megapixels / bestTheirs;
    const double ratio = oursRate / theirsRate;
    std::printf("%-36s %9.3f %12.1f %12.1f %7.2f\n", path.filename().c_str(), megapixels, oursRate, theirsRate,
                ratio);
    logSum += std::log(ratio);
    ++counted;
  }
  if (counted == 0) return 1;
  std::printf("geomean ratio vs giflib: %.2f\n", std::exp(logSum / counted));
  return 0;
}

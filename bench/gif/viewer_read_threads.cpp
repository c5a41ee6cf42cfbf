// The viewer's read of a picture (frames kept compact), decoded in the
// reader's thread alone and with frames decoded ahead on threads, runs
// interleaved; prints the median of each and their ratio.
//   viewer_read_threads [FILE.gif] [RUNS]
//   viewer_read_threads FILE.gif --cold alone|ahead   one read in a fresh
//       process, as the viewer's start-up has it (run it in turns)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gif/gif_decode_ahead.h"
#include "gif/gif_image.h"

using namespace pellux;

namespace {

double ReadMs(const std::vector<uint8_t>& bytes, int threads) {
  TMemoryStream stream;
  stream.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
  stream.SetPosition(0);
  TGIFImage picture;
  picture.CompactFrames = true;
  picture.DecodeThreads = threads;
  const auto start = std::chrono::steady_clock::now();
  picture.LoadFromStream(stream);
  const auto end = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::milli>(end - start).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string path = argc > 1 ? argv[1] : std::string(PELLUX_CORPUS_DIR) + "/big/glide-opaque_gif.gif";
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 21;  // --cold reads as 1
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    return 1;
  }
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (argc > 3 && std::string(argv[2]) == "--cold") {
    const bool ahead = std::string(argv[3]) == "ahead";
    std::printf("%s %.2f ms\n", ahead ? "ahead" : "alone", ReadMs(bytes, ahead ? -1 : 0));
    return 0;
  }

  std::vector<double> alone, ahead;
  ReadMs(bytes, 0);  // warm the caches and the allocator
  for (int i = 0; i < runs; ++i) {
    alone.push_back(ReadMs(bytes, 0));
    ahead.push_back(ReadMs(bytes, -1));
  }
  const double a = Median(alone), b = Median(ahead);
  std::printf("%s, %d runs, %d threads ahead\n", path.c_str(), runs, TFrameDecodeAhead::AutomaticWorkers());
  std::printf("read alone: %.2f ms\nread with frames decoded ahead: %.2f ms\nratio alone / ahead: %.2f\n", a, b,
              a / b);
  return 0;
}

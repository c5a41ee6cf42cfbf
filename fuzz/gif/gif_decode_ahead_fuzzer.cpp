// Reads arbitrary bytes as a GIF twice, decoding alone and with frames
// decoded ahead on threads, and stops on any difference: warnings and
// progress with their stream positions, the error, the frames' pixels.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "gif/gif_image.h"

using namespace pellux;

namespace {

// Turns one load into a list of strings, so two runs can be compared as vectors. Events are kept
// in order: W for a warning, P for progress, E for an error, then one @ entry with the final
// position and pixel use, then one F entry per frame.
std::vector<std::string> Read(const uint8_t* data, size_t size, int threads) {
  TMemoryStream stream;
  stream.Write(data, static_cast<int64_t>(size));
  stream.SetPosition(0);
  std::vector<std::string> trace;  // outlives the picture, whose handlers write into it
  TGIFImage image;
  image.PixelBudget = int64_t{1} << 20;
  image.DecodeThreads = threads;
  // Both runs see the same size, so they get the same mode: 10 bytes load with compact frames, 11
  // without.
  image.CompactFrames = size % 2 == 0;
  image.OnGIFWarning = [&](TGIFObject*, int, const std::string& message) {
    trace.push_back("W" + std::to_string(stream.Position()) + " " + message);
  };
  image.OnProgress = [&](TGIFObject*, TProgressStage stage, int percent, bool, const TRect&, const std::string&) {
    trace.push_back("P" + std::to_string(stream.Position()) + " " + std::to_string(static_cast<int>(stage)) + " " +
                    std::to_string(percent));
  };
  try {
    image.LoadFromStream(stream);
  } catch (const Exception& e) {
    trace.push_back(std::string("E ") + e.what());
  }
  // Recorded after a failed load too, so both runs must also stop at the same place.
  trace.push_back("@" + std::to_string(stream.Position()) + " " + std::to_string(image.PixelBytesInUse()));
  for (int i = 0; i < image.Frames().Count(); ++i) {
    TGIFSubImage& frame = *image.Frames().SubImages(i);
    const uint8_t* pixels = frame.ReadablePixels();
    uint64_t hash = 1469598103934665603ull;
    // The multiply after each byte makes the order of pixels count, not just their values. Null
    // pixels leave the start value.
    for (int32_t k = 0; pixels && k < frame.PixelDataSize(); ++k) hash = (hash ^ pixels[k]) * 1099511628211ull;
    trace.push_back("F" + std::to_string(frame.PixelDataSize()) + " " + std::to_string(hash));
    frame.ReleaseDecodedPixels();
  }
  return trace;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string> alone = Read(data, size, 0);
  const std::vector<std::string> ahead = Read(data, size, 2);
  if (alone != ahead) {
    // The traces can differ in length; the shorter one prints as blanks.
    for (size_t i = 0; i < std::max(alone.size(), ahead.size()); ++i)
      std::fprintf(stderr, "%-50s | %s\n", i < alone.size() ? alone[i].c_str() : "",
                   i < ahead.size() ? ahead[i].c_str() : "");
    __builtin_trap();
  }
  return 0;
}

// Arbitrary bytes as the viewer's GIF: load, look for hidden data, extract it.
#include <cstddef>
#include <cstdint>
#include <exception>

#include "gif/gif_image.h"
#include "hidden/fish_image.h"

using namespace pellux;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TFishImage fish;
  // Small frames keep each run short; the reader's limits are the GIF unit's.
  fish.Carrier()->PixelBudget = 1 << 20;
  TMemoryStream gif;
  gif.WriteBuffer(data, static_cast<int64_t>(size));
  try {
    fish.LoadCarrier(gif);
  } catch (const std::exception&) {
    return 0;
  }
  if (!fish.HasPayload()) return 0;
  TMemoryStream out;
  try {
    fish.ExtractPayload(&out);
  } catch (const std::exception&) {
  }
  return 0;
}

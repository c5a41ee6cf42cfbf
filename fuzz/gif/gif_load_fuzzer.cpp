// Reads arbitrary bytes as a GIF: no crash, leak, hang or out-of-bounds
// access, whatever the bytes say.
#include <cstddef>
#include <cstdint>

#include "gif/gif_image.h"

using namespace pellux;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TMemoryStream stream;
  stream.Write(data, static_cast<int64_t>(size));
  stream.SetPosition(0);
  int warnings = 0;  // outlives the picture, whose handler counts into it
  TGIFImage image;
  // Large frames only cost time (their pixels are cleared before the data
  // fills them); the budget itself is tested by the unit tests.
  image.PixelBudget = int64_t{1} << 20;
  image.OnGIFWarning = [&warnings](TGIFObject*, int, const std::string&) { ++warnings; };
  try {
    image.LoadFromStream(stream);
  } catch (const Exception&) {
    // A clear error is the expected outcome for most inputs.
  }
  // Touch what a reader of the model touches.
  for (int i = 0; i < image.Frames().Count(); ++i) {
    TGIFSubImage& frame = *image.Frames().SubImages(i);
    volatile uint8_t sink = 0;
    if (frame.PixelData() && frame.PixelDataSize() > 0) sink = frame.PixelData()[frame.PixelDataSize() - 1];
    (void)sink;
    (void)frame.EffectiveColorTable().Count();
  }
  return 0;
}

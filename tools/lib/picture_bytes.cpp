#include "tools/lib/picture_bytes.h"

#include "platform/core/shared_bytes.h"

namespace pellux {

std::unique_ptr<TGIFImage> ReadPicture(const std::vector<uint8_t>& bytes, bool compact) {
  // Shared, so that compact frames refer into these bytes rather than copy them.
  TSharedBytesStream stream(SharedHeapBytes(bytes));
  auto image = std::make_unique<TGIFImage>();
  image->CompactFrames = compact;
  image->LoadFromStream(stream);
  return image;
}

}  // namespace pellux

#include "tools/lib/picture_bytes.h"

#include "platform/core/streams.h"

namespace pellux {

std::unique_ptr<TGIFImage> ReadPicture(const std::vector<uint8_t>& bytes, bool compact) {
  TMemoryStream stream;
  stream.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
  stream.SetPosition(0);
  auto image = std::make_unique<TGIFImage>();
  image->CompactFrames = compact;
  image->LoadFromStream(stream);
  return image;
}

}  // namespace pellux

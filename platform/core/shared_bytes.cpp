#include "platform/core/shared_bytes.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/core/errors.h"

namespace pellux {

TSharedByteRange::TSharedByteRange(TSharedBytes owner, int64_t offset, int64_t size) : owner_(std::move(owner)) {
  const int64_t held = owner_ ? static_cast<int64_t>(owner_->size()) : 0;
  offset = std::clamp<int64_t>(offset, 0, held);
  size = std::clamp<int64_t>(size, 0, held - offset);
  offset_ = static_cast<size_t>(offset);
  size_ = static_cast<size_t>(size);
  if (size_ == 0) owner_.reset();
}

TSharedByteRange TSharedByteRange::Read(TStream& stream, int64_t offset, int64_t size) {
  if (size <= 0) return {};
  std::shared_ptr<std::vector<uint8_t>> bytes;
  try {
    bytes = std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(size));
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory(SOutOfMemory);
  }
  stream.SetPosition(offset);
  stream.ReadBuffer(bytes->data(), size);
  return TSharedByteRange(std::move(bytes), 0, size);
}

TSharedBytesStream::TSharedBytesStream(TSharedBytes bytes)
    : bytes_(bytes ? std::move(bytes) : std::make_shared<const std::vector<uint8_t>>()) {}

int64_t TSharedBytesStream::Read(void* buffer, int64_t count) {
  const int64_t size = static_cast<int64_t>(bytes_->size());
  if (count <= 0 || position_ >= size) return 0;
  const int64_t n = std::min(count, size - position_);
  std::memcpy(buffer, bytes_->data() + position_, static_cast<size_t>(n));
  position_ += n;
  return n;
}

int64_t TSharedBytesStream::Write(const void*, int64_t) { return 0; }

int64_t TSharedBytesStream::Seek(int64_t offset, TSeekOrigin origin) {
  const int64_t base = origin == TSeekOrigin::soBeginning ? 0
                       : origin == TSeekOrigin::soCurrent ? position_
                                                          : static_cast<int64_t>(bytes_->size());
  position_ = std::max<int64_t>(0, base + offset);
  return position_;
}

void TSharedBytesStream::SetSize(int64_t) { throw EWriteError(SWriteError); }

}  // namespace pellux

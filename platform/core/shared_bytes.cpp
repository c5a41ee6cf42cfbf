#include "platform/core/shared_bytes.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/core/errors.h"

namespace pellux {

namespace {

class THeapBytes final : public TByteStore {
public:
  explicit THeapBytes(std::vector<uint8_t> bytes) : held_(std::move(bytes)) { bytes_ = held_; }

private:
  std::vector<uint8_t> held_;
};

}  // namespace

TSharedBytes SharedHeapBytes(std::vector<uint8_t> bytes) {
  try {
    return std::make_shared<const THeapBytes>(std::move(bytes));
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory(SOutOfMemory);
  }
}

TSharedByteRange::TSharedByteRange(TSharedBytes owner, int64_t offset, int64_t size) : owner_(std::move(owner)) {
  const int64_t held = owner_ ? static_cast<int64_t>(owner_->Bytes().size()) : 0;
  offset = std::clamp<int64_t>(offset, 0, held);
  size = std::clamp<int64_t>(size, 0, held - offset);
  offset_ = static_cast<size_t>(offset);
  size_ = static_cast<size_t>(size);
  if (size_ == 0) owner_.reset();
}

TSharedByteRange TSharedByteRange::Read(TStream& stream, int64_t offset, int64_t size) {
  if (size <= 0) return {};
  std::vector<uint8_t> bytes;
  try {
    bytes.resize(static_cast<size_t>(size));
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory(SOutOfMemory);
  }
  stream.SetPosition(offset);
  stream.ReadBuffer(bytes.data(), size);
  return TSharedByteRange(SharedHeapBytes(std::move(bytes)), 0, size);
}

TSharedBytesStream::TSharedBytesStream(TSharedBytes bytes)
    : bytes_(bytes ? std::move(bytes) : SharedHeapBytes({})) {}

int64_t TSharedBytesStream::Read(void* buffer, int64_t count) {
  const std::span<const uint8_t> bytes = bytes_->Bytes();
  const int64_t size = static_cast<int64_t>(bytes.size());
  if (count <= 0 || position_ >= size) return 0;
  const int64_t n = std::min(count, size - position_);
  if (passedFrom_ < 0) passedFrom_ = position_;
  std::memcpy(buffer, bytes.data() + position_, static_cast<size_t>(n));
  passedTo(position_ + n);
  return n;
}

int64_t TSharedBytesStream::Write(const void*, int64_t) { return 0; }

int64_t TSharedBytesStream::Seek(int64_t offset, TSeekOrigin origin) {
  const int64_t base = origin == TSeekOrigin::soBeginning ? 0
                       : origin == TSeekOrigin::soCurrent ? position_
                                                          : static_cast<int64_t>(bytes_->Bytes().size());
  passedTo(std::max<int64_t>(0, base + offset));
  return position_;
}

void TSharedBytesStream::SetSize(int64_t) { throw EWriteError(SWriteError); }

void TSharedBytesStream::passedTo(int64_t position) {
  position_ = position;
  if (passedFrom_ < 0) return;
  // Moving back starts a new walk from there.
  if (position_ < passedFrom_) passedFrom_ = position_;
  if (position_ - passedFrom_ < kGiveBackStep) return;
  const std::span<const uint8_t> bytes = bytes_->Bytes();
  const int64_t end = std::min<int64_t>(position_, static_cast<int64_t>(bytes.size()));
  if (end > passedFrom_) bytes_->GiveBack(bytes.subspan(passedFrom_, end - passedFrom_));
  passedFrom_ = position_;
}

}  // namespace pellux

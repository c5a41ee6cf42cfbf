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

void TByteStore::DoneWith(std::span<const uint8_t> part) const {
  const auto size = static_cast<int64_t>(part.size());
  const int64_t before = doneWith_.fetch_add(size, std::memory_order_relaxed);
  // The one call that crosses a step gives back, and starts the next step.
  if (before < kDoneWithStep && before + size >= kDoneWithStep) {
    doneWith_.fetch_sub(before + size, std::memory_order_relaxed);
    GiveBack(bytes_);
  }
}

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
  position_ += n;
  giveBackPassed();
  return n;
}

int64_t TSharedBytesStream::Write(const void*, int64_t) { return 0; }

int64_t TSharedBytesStream::Seek(int64_t offset, TSeekOrigin origin) {
  const int64_t base = origin == TSeekOrigin::soBeginning ? 0
                       : origin == TSeekOrigin::soCurrent ? position_
                                                          : static_cast<int64_t>(bytes_->Bytes().size());
  position_ = std::max<int64_t>(0, base + offset);
  // Moving back starts a new walk from there. Moving on passes nothing yet:
  // a look at the size goes to the end and back.
  if (position_ < passedFrom_) passedFrom_ = position_;
  return position_;
}

void TSharedBytesStream::SetSize(int64_t) { throw EWriteError(SWriteError); }

void TSharedBytesStream::giveBackPassed() {
  // What the walk read, and what it moved on over between reads (image data
  // its reader took from the bytes directly).
  if (position_ - passedFrom_ < kGiveBackStep) return;
  bytes_->GiveBack(bytes_->Bytes().subspan(passedFrom_, position_ - passedFrom_));
  passedFrom_ = position_;
}

}  // namespace pellux

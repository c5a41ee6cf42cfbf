#pragma once
// Bytes read once and shared by everything that refers into them, and a
// read-only stream over them: a picture's compact frames keep ranges of the
// bytes the picture was read from rather than copies of them.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/core/streams.h"

namespace pellux {

using TSharedBytes = std::shared_ptr<const std::vector<uint8_t>>;

// A range of shared bytes that keeps them alive while it is held.
class TSharedByteRange {
public:
  TSharedByteRange() = default;
  // The part of `owner` from `offset` on of `size` bytes, cut to what it holds.
  TSharedByteRange(TSharedBytes owner, int64_t offset, int64_t size);
  // A range over bytes of its own: `size` bytes of `stream` from `offset`
  // (its read errors and "Out of memory" propagate).
  static TSharedByteRange Read(TStream& stream, int64_t offset, int64_t size);

  std::span<const uint8_t> Bytes() const {
    return owner_ ? std::span<const uint8_t>(owner_->data() + offset_, size_) : std::span<const uint8_t>{};
  }
  int64_t Offset() const { return static_cast<int64_t>(offset_); }
  int64_t Size() const { return static_cast<int64_t>(size_); }
  bool Empty() const { return size_ == 0; }
  const TSharedBytes& Owner() const { return owner_; }
  void Reset() { *this = TSharedByteRange(); }

private:
  TSharedBytes owner_;
  size_t offset_ = 0;
  size_t size_ = 0;
};

// Reads shared bytes as a memory stream does; they are never written.
class TSharedBytesStream final : public TStream {
public:
  // Null reads as no bytes.
  explicit TSharedBytesStream(TSharedBytes bytes);
  int64_t Read(void* buffer, int64_t count) override;
  // Writes nothing (so WriteBuffer raises "Stream write error"); SetSize
  // raises it itself: the bytes are shared.
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  void SetSize(int64_t newSize) override;

  std::span<const uint8_t> Bytes() const { return *bytes_; }
  const TSharedBytes& Shared() const { return bytes_; }

private:
  TSharedBytes bytes_;
  int64_t position_ = 0;
};

}  // namespace pellux

#pragma once
// Bytes read once and shared by everything that refers into them, and a
// read-only stream over them: a picture's compact frames keep ranges of the
// bytes the picture was read from rather than copies of them. The bytes are
// on the heap or in a read-only mapping of a file; users see the same
// spans either way.
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/core/streams.h"

namespace pellux {

// What holds shared bytes. They never change while it lives.
class TByteStore {
public:
  virtual ~TByteStore() = default;
  TByteStore(const TByteStore&) = delete;
  TByteStore& operator=(const TByteStore&) = delete;

  std::span<const uint8_t> Bytes() const { return bytes_; }
  // Lets the system drop the resident whole pages of `part` (a part of
  // Bytes()) from the process; they read the same when touched again. Safe
  // while other threads read them. Nothing for bytes on the heap.
  virtual void GiveBack(std::span<const uint8_t> part) const { (void)part; }
  // Notes that a reader is done with `part` for now. Once such parts add up
  // to kDoneWithStep the store gives back all its resident pages at once
  // (what is in use faults in again): one call for many small parts.
  void DoneWith(std::span<const uint8_t> part) const;
  static constexpr int64_t kDoneWithStep = int64_t{4} << 20;

protected:
  TByteStore() = default;
  std::span<const uint8_t> bytes_;

private:
  mutable std::atomic<int64_t> doneWith_{0};
};

using TSharedBytes = std::shared_ptr<const TByteStore>;

// Bytes on the heap, taken over without a copy.
TSharedBytes SharedHeapBytes(std::vector<uint8_t> bytes);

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
    return owner_ ? owner_->Bytes().subspan(offset_, size_) : std::span<const uint8_t>{};
  }
  int64_t Offset() const { return static_cast<int64_t>(offset_); }
  int64_t Size() const { return static_cast<int64_t>(size_); }
  bool Empty() const { return size_ == 0; }
  const TSharedBytes& Owner() const { return owner_; }
  void Reset() { *this = TSharedByteRange(); }
  // TByteStore::DoneWith of the range.
  void DoneWith() const {
    if (owner_) owner_->DoneWith(Bytes());
  }

private:
  TSharedBytes owner_;
  size_t offset_ = 0;
  size_t size_ = 0;
};

// Reads shared bytes as a memory stream does; they are never written. Of
// mapped bytes it gives back what lies behind the position now and then as
// reads move it on, so a walk through them never holds them all.
class TSharedBytesStream final : public TStream {
public:
  // How far the position moves on between give-backs.
  static constexpr int64_t kGiveBackStep = TByteStore::kDoneWithStep;

  // Null reads as no bytes.
  explicit TSharedBytesStream(TSharedBytes bytes);
  int64_t Read(void* buffer, int64_t count) override;
  // Writes nothing (so WriteBuffer raises "Stream write error"); SetSize
  // raises it itself: the bytes are shared.
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  void SetSize(int64_t newSize) override;

  std::span<const uint8_t> Bytes() const { return bytes_->Bytes(); }
  const TSharedBytes& Shared() const { return bytes_; }

private:
  void giveBackPassed();

  TSharedBytes bytes_;
  int64_t position_ = 0;
  // Where the bytes not given back behind the position start, from the
  // first read on; -1 before it.
  int64_t passedFrom_ = -1;
};

}  // namespace pellux

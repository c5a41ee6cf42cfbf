#include "tools/lib/archive_lzrw1kh_compressor.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "archive/lzrw1kh.h"

namespace pellux {

namespace {
constexpr size_t kMinCopy = 3;
constexpr size_t kMaxCopy = 18;
constexpr size_t kMaxOffset = 4095;
constexpr size_t kMinRun = 16;
constexpr size_t kMaxRun = 4111;

// Collects items with their control words: a word is reserved in front of
// every group of 16 items, and only when an item follows.
class TBlockBuilder {
public:
  explicit TBlockBuilder(std::vector<uint8_t>& out) : out_(out) {}

  void Literal(uint8_t byte) {
    Item(false);
    out_.push_back(byte);
  }
  // Offset 300 (0x12C) with length 5 gives 0x12 0xC2: twelve bits of offset, then length - 3 in
  // the low four bits.
  void Copy(size_t offset, size_t length) {
    Item(true);
    out_.push_back(static_cast<uint8_t>(offset >> 4));
    out_.push_back(static_cast<uint8_t>(((offset & 0x0F) << 4) | (length - kMinCopy)));
  }
  // Looks like a copy with offset 0, which no real copy has, so the two stay distinct. The stored
  // count is at most 4095 and leaves the upper half of the second byte zero.
  void Run(uint8_t byte, size_t count) {
    Item(true);
    const size_t stored = count - kMinRun;
    out_.push_back(0);
    out_.push_back(static_cast<uint8_t>(stored >> 8));
    out_.push_back(static_cast<uint8_t>(stored & 0xFF));
    out_.push_back(byte);
  }
  void Finish() { Flush(); }

private:
  // Must run before the item's own bytes are added, so that a new control word lands in front of
  // them. The first item of a group takes the highest bit.
  void Item(bool copyOrRun) {
    if (items_ == 16) {
      Flush();
      controlAt_ = out_.size();
      out_.push_back(0);
      out_.push_back(0);
      control_ = 0;
      items_ = 0;
    }
    if (copyOrRun) control_ |= static_cast<uint16_t>(0x8000u >> items_);
    ++items_;
  }
  void Flush() {
    out_[controlAt_] = static_cast<uint8_t>(control_ >> 8);
    out_[controlAt_ + 1] = static_cast<uint8_t>(control_ & 0xFF);
  }

  std::vector<uint8_t>& out_;
  size_t controlAt_ = 1;
  uint16_t control_ = 0;
  int items_ = 0;
};

size_t HashOf(const uint8_t* p) {
  const uint32_t key = (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
  return ((key * 40543u) >> 4) & 0x0FFF;
}
}  // namespace

TLzrw1KHCompressor::TLzrw1KHCompressor() {
  hash_.reset(new (std::nothrow) uint16_t[kHashSize]);
  if (!hash_) throw ELzrw1KHCompressor(SLzrwNoHashMemory);
}

std::vector<uint8_t> TLzrw1KHCompressor::CompressBlock(const uint8_t* data, size_t size) {
  size = std::min(size, kLzrwInputBlockSize);
  std::vector<uint8_t> out;
  out.reserve(size + size / 8 + 8);
  out.push_back(0);  // flag: compressed
  out.push_back(0);  // first control word
  out.push_back(0);
  std::fill(hash_.get(), hash_.get() + kHashSize, uint16_t{0});

  TBlockBuilder builder(out);
  size_t pos = 0;
  while (pos < size) {
    size_t run = 1;
    while (pos + run < size && run < kMaxRun && data[pos + run] == data[pos]) ++run;
    if (run >= kMinRun) {
      builder.Run(data[pos], run);
      pos += run;
      continue;
    }
    size_t bestLength = 0;
    size_t bestOffset = 0;
    if (size - pos >= kMinCopy) {
      uint16_t& slot = hash_[HashOf(data + pos)];
      if (slot != 0) {
        const size_t candidate = slot - 1u;
        const size_t offset = pos - candidate;
        if (offset <= kMaxOffset) {
          const size_t limit = std::min(kMaxCopy, size - pos);
          size_t length = 0;
          while (length < limit && data[candidate + length] == data[pos + length]) ++length;
          if (length >= kMinCopy) {
            bestLength = length;
            bestOffset = offset;
          }
        }
      }
      slot = static_cast<uint16_t>(pos + 1);
    }
    if (bestLength > 0) {
      builder.Copy(bestOffset, bestLength);
      pos += bestLength;
    } else {
      builder.Literal(data[pos]);
      ++pos;
    }
  }
  builder.Finish();

  if (out.size() >= size + 1) {
    out.assign(1, kLzrwStoredFlag);
    out.insert(out.end(), data, data + size);
  }
  return out;
}

}  // namespace pellux

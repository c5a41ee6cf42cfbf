#include "gif/gif_lzw.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "gif/gif_extension_blocks.h"
#include "gif/gif_strings.h"
#include "gif/gif_subimage.h"
#include "gif/gif_unit.h"

namespace pellux {

namespace {

constexpr int kTableSize = 4096;
constexpr int kStackSize = 8192;
constexpr int kMaxSubBlock = 255;
constexpr int kKeptBytes = 4;  // bytes of earlier sub-blocks kept for a code that spans them
constexpr int kPadding = 32;  // zero bytes after a sub-block's data for wide loads
constexpr uint32_t kOverrun = 16;  // bytes a string copy may write past its end

// The bytes of the image data: straight from memory when the caller gave the
// stream's content, else through the stream. Positions are tracked here and
// handed back to the stream by Sync.
class TImageDataSource {
public:
  // `streamBytes` is used only when it holds the whole stream.
  TImageDataSource(TStream& stream, std::span<const uint8_t> streamBytes) : stream_(&stream) {
    if (!streamBytes.empty() && static_cast<int64_t>(streamBytes.size()) == stream.Size()) {
      memory_ = streamBytes.data();
      inMemory_ = true;
    }
    position_ = stream.Position();
    size_ = stream.Size();
  }
  // Bytes no stream owns: the position stays here (see Position).
  TImageDataSource(const uint8_t* memory, int64_t size, int64_t position)
      : memory_(memory), inMemory_(true), position_(position), size_(size) {}

  bool ReadByte(uint8_t& value) {
    if (inMemory_) {
      if (position_ < 0 || position_ >= size_) return false;
      value = memory_[position_++];
      return true;
    }
    if (!TryReadByte(*stream_, value)) return false;
    ++position_;
    return true;
  }

  int64_t Remaining() const { return std::max<int64_t>(0, size_ - position_); }

  void Read(uint8_t* buffer, int count) {
    if (inMemory_) {
      if (count > Remaining()) RaiseGIFError(gif_strings::sPrematureEnd);
      std::memcpy(buffer, memory_ + position_, static_cast<size_t>(count));
      position_ += count;
      return;
    }
    int64_t got = stream_->Read(buffer, count);
    position_ += std::max<int64_t>(got, 0);
    if (got != count) RaiseGIFError(gif_strings::sPrematureEnd);
  }

  void Skip(int count) {
    if (inMemory_)
      position_ += count;
    else
      position_ = stream_->Seek(count, TSeekOrigin::soCurrent);
  }

  void Sync() {
    if (inMemory_ && stream_) stream_->SetPosition(position_);
  }
  int64_t Position() const { return position_; }

private:
  TStream* stream_ = nullptr;
  const uint8_t* memory_ = nullptr;
  bool inMemory_ = false;
  int64_t position_ = 0;
  int64_t size_ = 0;
};

inline uint64_t Load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;  // the machine is little-endian, as the bit order wants
}

// Copies a string that lies wholly before `dst` in the same buffer; `room`
// bytes may be written from `dst` (at least `length`).
inline void CopyString(uint8_t* dst, const uint8_t* src, uint32_t length, uint32_t room) {
  if (room >= length + 8) {
    // Whole words; bytes past `length` are overwritten by later strings.
    uint32_t done = 0;
    do {
      uint64_t word = Load64(src + done);
      std::memcpy(dst + done, &word, 8);
      done += 8;
    } while (done < length);
  } else {
    for (uint32_t i = 0; i < length; ++i) dst[i] = src[i];
  }
}

// Zeroes a run of lengths with plain stores: short runs stay cheap.
inline void ZeroLengths(uint16_t* begin, uint16_t* end) {
  while (end - begin >= 8) {
    std::memset(begin, 0, 16);
    begin += 8;
  }
  while (begin < end) *begin++ = 0;
}

class TLzwDecoder {
public:
  // Prepares for one frame's data. The literal part of the table is kept
  // from the previous frame when the code size is the same.
  void Start(TImageDataSource& source, int codeSize, TDecodeWarningSink* warnings) {
    warnings_ = warnings;
    source_ = &source;
    written_ = 0;
    if (codeSize != codeSize_) tableReady_ = false;
    lengthsEnd_ = std::max(lengthsEnd_, nextCode_ + 1);  // the last frame's strings
    codeSize_ = codeSize;
    clearCode_ = 1 << codeSize;
    endCode_ = clearCode_ + 1;
    codeWidth_ = codeSize + 1;
    codeLimit_ = 2 * clearCode_;
    nextCode_ = clearCode_ + 2;
    oldCode_ = firstChar_ = 0;
    resetPending_ = true;
    dataEnded_ = terminatorSeen_ = false;
    irregular_ = undefinedZeroed_ = leftover_ = false;
    bitPos_ = blockBits_ = 0;
    oldSource_ = nullptr;
    oldLength_ = 0;
    stackTop_ = 0;
    std::memset(block_, 0, kPadding);
    // The first code is a clear the decoder makes itself; it must not look
    // like a string left from a frame of another code size.
    length_[clearCode_] = 0;
  }

  // Decodes into out[0..count), stopping early at the end code or the end of
  // the data.
  void Run(uint8_t* out, uint32_t count);
  // The one request after the pixels: consumes the end code (and the rest of
  // the data) unless a decoded string was left over.
  void Finish();
  // Whole-word copies write past a string's end; when the data stops early
  // those bytes go back to the fill value.
  void RestoreFillAfterLastString(uint8_t* out, uint32_t count, uint8_t fill) const {
    if (written_ >= count) return;
    std::memset(out + written_, fill, std::min<uint32_t>(count - written_, kOverrun));
  }
  // Pixels the last Run delivered.
  uint32_t Written() const { return written_; }

private:
  // Bits.
  int ReadCode(int width) {
    if (blockBits_ - bitPos_ > width) {
      int code = static_cast<int>(CodeAt(block_, bitPos_, (1u << width) - 1));
      bitPos_ += width;
      return code;
    }
    return ReadCodeSlow(width);
  }
  int ReadCodeSlow(int width);
  // A code of up to 12 bits starting at any bit of the block.
  static uint32_t CodeAt(const uint8_t* block, uint32_t bitPos, uint32_t mask) {
    uint32_t word;
    std::memcpy(&word, block + (bitPos >> 3), 4);  // little-endian, as the bit order wants
    return (word >> (bitPos & 7)) & mask;
  }
  bool Refill();
  void SkipToTerminator();
  void Warn(const char* message) {
    if (warnings_) warnings_->Warning(message);
  }

  // Table.
  void ResetTable();
  // Walks the table for one code, pushing its pixels (last first).
  void DecodeCodeOnStack(int code);
  void Push(int value) {
    if (stackTop_ >= kStackSize) RaiseGIFError(gif_strings::sCircularTable);
    stack_[stackTop_++] = static_cast<uint8_t>(value);
  }
  // Entries not defined since the last clear read as prefix 0, suffix 0.
  void ZeroUndefinedEntries();
  // The regular road records where strings were written, not their last
  // pixels; the table walk needs those as suffixes.
  void SyncSuffixes();
  // Corrupt data: every code takes the table walk until the next clear.
  void EnterIrregular();
  // After nextCode_ reached growAt: the table full or the code one bit wider.
  void Grow(int& nextCode, int& codeWidth, int& codeLimit, uint32_t& mask, int& growAt) const;
  static int GrowAt(int codeLimit) { return codeLimit <= kTableSize - 1 ? codeLimit : kTableSize; }
  // After a clear code: the first code that is not a clear code, or < 0.
  int ReadFirstCodeAfterClear();

  TDecodeWarningSink* warnings_ = nullptr;
  TImageDataSource* source_ = nullptr;
  int codeSize_ = -1;
  int clearCode_ = 0, endCode_ = 0, codeWidth_ = 0, codeLimit_ = 0, nextCode_ = 0;
  int oldCode_ = 0;
  int firstChar_ = 0;
  bool tableReady_ = false;
  bool resetPending_ = true;
  bool dataEnded_ = false;
  bool terminatorSeen_ = false;
  // Codes whose table strings may differ from what was written (corrupt
  // data); decoded through the table walk until the next clear code.
  bool irregular_ = false;
  bool undefinedZeroed_ = false;
  bool leftover_ = false;

  // The bytes of the current sub-block, after those of earlier ones that
  // still hold unread bits; zero padding after them.
  int bitPos_ = 0;     // next bit to read
  int blockBits_ = 0;  // bits in block_; a read past them finds zeros
  uint8_t block_[kKeptBytes + kMaxSubBlock + kPadding];

  // One slot past the table takes the definitions made while it is full.
  uint16_t prefix_[kTableSize + 1];
  // Filled from the written strings only when the table walk needs it (see
  // SyncSuffixes).
  uint8_t suffix_[kTableSize + 1];
  // Where each entry's string was written, for copying it again; literals
  // point into literals_. A length of 0 marks every code the regular road
  // cannot copy: clear, end, undefined, and all codes while irregular.
  const uint8_t* entrySource_[kTableSize + 1];
  uint16_t length_[kTableSize + 1];
  int lengthsEnd_ = kTableSize + 1;  // slots from clearCode_ up that may hold a length
  bool literalLengthsZeroed_ = false;
  uint8_t literals_[kTableSize / 2 + kPadding];
  const uint8_t* oldSource_ = nullptr;
  uint32_t oldLength_ = 0;

  uint8_t stack_[kStackSize];
  int stackTop_ = 0;
  uint32_t written_ = 0;  // pixels written by the last Run
};

int TLzwDecoder::ReadCodeSlow(int width) {
  if (resetPending_) {
    resetPending_ = false;
    return clearCode_;
  }
  if (blockBits_ - bitPos_ <= width) {
    if (dataEnded_) {
      if (blockBits_ - bitPos_ <= 0) Warn(gif_strings::sBitBufferUnderrun);
      return -1;
    }
    if (!Refill()) return -1;
    // Short sub-blocks: refill until the code's bits are in.
    while (blockBits_ - bitPos_ < width && !dataEnded_)
      if (!Refill()) return -1;
  }
  int code = static_cast<int>(CodeAt(block_, bitPos_, (1u << width) - 1));
  bitPos_ += width;
  return code;
}

bool TLzwDecoder::Refill() {
  // Keep the bytes that hold bits not yet read (fewer than a code's).
  const int blockBytes = blockBits_ >> 3;
  const int keptFrom = std::min(bitPos_ >> 3, blockBytes);
  const int kept = blockBytes - keptFrom;
  std::memmove(block_, block_ + keptFrom, static_cast<size_t>(kept));
  bitPos_ -= 8 * keptFrom;
  blockBits_ = 8 * kept;

  uint8_t length = 0;
  if (!source_->ReadByte(length)) return false;
  int count = length;
  if (count == 0) {
    dataEnded_ = true;
    terminatorSeen_ = true;
  } else {
    int64_t remaining = source_->Remaining();
    if (count > remaining) {
      Warn(gif_strings::sPrematureEnd);
      count = static_cast<int>(remaining);
    }
    if (count > 0) source_->Read(block_ + kept, count);
  }
  std::memset(block_ + kept + count, 0, kPadding);
  blockBits_ += 8 * count;
  return true;
}

void TLzwDecoder::SkipToTerminator() {
  if (!terminatorSeen_) {
    uint8_t length = 0;
    while (source_->ReadByte(length) && length != 0) source_->Skip(length);
  }
  dataEnded_ = true;
  terminatorSeen_ = true;
}

void TLzwDecoder::ResetTable() {
  if (!tableReady_) {
    for (int i = 0; i < clearCode_; ++i) {
      prefix_[i] = 0;
      suffix_[i] = static_cast<uint8_t>(i);
      literals_[i] = static_cast<uint8_t>(i);
      entrySource_[i] = &literals_[i];
      length_[i] = 1;
    }
    std::memset(literals_ + clearCode_, 0, kPadding);
    // The clear and end codes are never defined; walking them ends at 0.
    for (int i = clearCode_; i < clearCode_ + 2; ++i) prefix_[i] = suffix_[i] = 0;
    literalLengthsZeroed_ = false;
    lengthsEnd_ = kTableSize + 1;
    tableReady_ = true;
  }
  if (literalLengthsZeroed_) {
    std::fill(length_, length_ + clearCode_, uint16_t{1});
    literalLengthsZeroed_ = false;
  }
  // Every slot defined since the last reset lies below nextCode_ + 1 (the
  // spare slot included).
  lengthsEnd_ = std::max(lengthsEnd_, nextCode_ + 1);
  if (lengthsEnd_ > clearCode_) ZeroLengths(length_ + clearCode_, length_ + lengthsEnd_);
  lengthsEnd_ = clearCode_ + 2;
  // Entries from NextCode up are zeroed only when corrupt data makes the
  // table walk read them (see ZeroUndefinedEntries).
  codeWidth_ = codeSize_ + 1;
  codeLimit_ = 2 * clearCode_;
  nextCode_ = clearCode_ + 2;
  stackTop_ = 0;
}

void TLzwDecoder::SyncSuffixes() {
  const int end = std::min(nextCode_, kTableSize);
  for (int e = clearCode_ + 2; e < end; ++e)
    if (length_[e] != 0) suffix_[e] = entrySource_[e][length_[e] - 1];
}

void TLzwDecoder::EnterIrregular() {
  SyncSuffixes();
  irregular_ = true;
  undefinedZeroed_ = false;
  std::fill(length_, length_ + std::max(lengthsEnd_, nextCode_ + 1), uint16_t{0});
  literalLengthsZeroed_ = true;
}

void TLzwDecoder::Grow(int& nextCode, int& codeWidth, int& codeLimit, uint32_t& mask, int& growAt) const {
  if (nextCode > kTableSize) {
    nextCode = kTableSize;  // full: that definition went to the spare slot
    return;
  }
  if (nextCode >= codeLimit && codeLimit <= kTableSize - 1) {
    codeLimit <<= 1;
    ++codeWidth;
    mask = (1u << codeWidth) - 1;
  }
  growAt = GrowAt(codeLimit);
}

void TLzwDecoder::ZeroUndefinedEntries() {
  std::fill(prefix_ + nextCode_, prefix_ + kTableSize, 0);
  std::fill(suffix_ + nextCode_, suffix_ + kTableSize, 0);
}

int TLzwDecoder::ReadFirstCodeAfterClear() {
  ResetTable();
  int code;
  do code = ReadCode(codeWidth_);
  while (code == clearCode_);
  firstChar_ = oldCode_ = code;
  return code;
}

void TLzwDecoder::DecodeCodeOnStack(int code) {
  if (oldCode_ < 0) return;  // no earlier code to build on
  const int inCode = code;
  if (code >= nextCode_) {
    Push(firstChar_);
    code = oldCode_;
  }
  while (code >= clearCode_) {
    Push(suffix_[code]);
    if (prefix_[code] == code) RaiseGIFError(gif_strings::sCircularTable);
    code = prefix_[code];
  }
  firstChar_ = suffix_[code];
  Push(firstChar_);
  if (nextCode_ < kTableSize) {
    prefix_[nextCode_] = static_cast<uint16_t>(oldCode_);
    suffix_[nextCode_] = static_cast<uint8_t>(firstChar_);
    ++nextCode_;
    if (nextCode_ >= codeLimit_ && codeLimit_ <= kTableSize - 1) {
      codeLimit_ <<= 1;
      ++codeWidth_;
    }
  }
  oldCode_ = inCode;
}

struct Chunk16 {
  uint8_t bytes[16];
};

inline void Copy16(uint8_t* dst, const uint8_t* src) {
  Chunk16 chunk;
  std::memcpy(&chunk, src, 16);
  std::memcpy(dst, &chunk, 16);
}

// Copies a string that lies wholly before `dst`, 16 bytes at a time; the
// caller leaves room for the overrun, which later strings overwrite. Most
// strings take the one copy.
inline void CopyStringFast(uint8_t* dst, const uint8_t* src, uint32_t length) {
  Copy16(dst, src);
  if (length > 16) [[unlikely]] {
    for (uint32_t done = 16; done < length; done += 16) Copy16(dst + done, src + done);
  }
}

// Nearly all of a decode runs in here: it starts on a cache line, so that
// how its loops fall on the instruction fetch windows does not change with
// whatever code the linker happens to place before it.
__attribute__((aligned(64))) void TLzwDecoder::Run(uint8_t* out, uint32_t count) {
  // The hot state lives in locals; it goes back to the members around every
  // call that needs it there.
  int bitPos = bitPos_, blockBits = blockBits_;
  int nextCode = nextCode_, codeWidth = codeWidth_, codeLimit = codeLimit_;
  uint32_t mask = (1u << codeWidth) - 1;
  int growAt = GrowAt(codeLimit);
  const int clearCode = clearCode_;
  int oldCode = oldCode_;
  const uint8_t* oldSource = oldSource_;
  uint32_t oldLength = oldLength_;
  uint32_t pos = 0;
  // Below this position any string and its 16-byte overrun fit.
  constexpr uint32_t kRoom = kTableSize + kOverrun;
  const uint32_t safeEnd = count > kRoom ? count - kRoom : 0;  // pos < safeEnd
  auto spill = [&] {
    written_ = pos;
    bitPos_ = bitPos;
    nextCode_ = nextCode;
    codeWidth_ = codeWidth;
    codeLimit_ = codeLimit;
    oldCode_ = oldCode;
    // On the regular road the first pixel of the previous string is where
    // it was written.
    if (!irregular_ && oldSource) firstChar_ = *oldSource;
  };
  auto reload = [&] {
    bitPos = bitPos_;
    blockBits = blockBits_;
    nextCode = nextCode_;
    codeWidth = codeWidth_;
    codeLimit = codeLimit_;
    mask = (1u << codeWidth) - 1;
    growAt = GrowAt(codeLimit);
    oldCode = oldCode_;
  };
  auto define = [&](uint32_t length) {
    prefix_[nextCode] = static_cast<uint16_t>(oldCode);
    entrySource_[nextCode] = oldSource;
    length_[nextCode] = static_cast<uint16_t>(length);
    if (++nextCode >= growAt) [[unlikely]]
      Grow(nextCode, codeWidth, codeLimit, mask, growAt);
  };

  // A clear code restarts with the literal after it; the end code skips the
  // rest of the data. Expects the state spilled; false when decoding ends.
  auto restartAfterClearOrEnd = [&](int code) {
    if (code != clearCode) {
      SkipToTerminator();
      reload();
      return false;
    }
    code = ReadFirstCodeAfterClear();
    irregular_ = false;
    reload();
    if (code < 0) return false;
    // A first code that is not a literal is written as its own value but
    // means something else to the table.
    undefinedZeroed_ = false;
    if (code >= clearCode) {
      nextCode_ = nextCode;
      EnterIrregular();
    }
    out[pos] = static_cast<uint8_t>(code);
    oldSource = out + pos;
    oldLength = 1;
    ++pos;
    return true;
  };

  for (;;) {
    // The hot loop: defined strings whose code is wholly in the block, with
    // room for the string and its overrun. Anything else falls through to
    // the general road below, which reads the same code again.
    if (pos < safeEnd) {
      uint8_t* dst = out + pos;
      uint8_t* const dstEnd = out + safeEnd;
      int fastLimit = blockBits - codeWidth;  // below it the code's bits are in
      while (dst < dstEnd && bitPos < fastLimit) {
        const uint32_t code = CodeAt(block_, bitPos, mask);
        const uint32_t length = length_[code];
        if (length == 0) break;
        bitPos += codeWidth;
        CopyStringFast(dst, entrySource_[code], length);
        prefix_[nextCode] = static_cast<uint16_t>(oldCode);
        entrySource_[nextCode] = oldSource;
        length_[nextCode] = static_cast<uint16_t>(oldLength + 1);
        if (++nextCode >= growAt) [[unlikely]] {
          Grow(nextCode, codeWidth, codeLimit, mask, growAt);
          fastLimit = blockBits - codeWidth;
        }
        oldCode = static_cast<int>(code);
        oldSource = dst;
        oldLength = length;
        dst += length;
      }
      pos = static_cast<uint32_t>(dst - out);
    }

    // Below safeEnd any string fits with its overrun (and pos < count).
    const bool roomy = pos < safeEnd;
    if (!roomy && pos >= count) break;
    int code;
    if (bitPos + codeWidth < blockBits) [[likely]] {
      code = static_cast<int>(CodeAt(block_, bitPos, mask));
      bitPos += codeWidth;
    } else {
      spill();
      code = ReadCodeSlow(codeWidth);
      reload();
      if (code < 0) break;
    }

    uint32_t length = length_[code];
    if (length != 0 && roomy) [[likely]] {
      // The regular road: a defined string, with room to spare.
      CopyStringFast(out + pos, entrySource_[code], length);
      define(oldLength + 1);
      oldCode = code;
      oldSource = out + pos;
      oldLength = length;
      pos += length;
      continue;
    }

    const uint32_t room = count - pos;
    bool corrupt = false;  // a code past the next one: irregular from here on
    if (length != 0) {
      const uint8_t* src = entrySource_[code];
      if (length <= room) {
        CopyString(out + pos, src, length, room);
      } else {
        CopyString(out + pos, src, room, room);
        leftover_ = true;
      }
    } else if (!irregular_ && static_cast<unsigned>(code - clearCode) >= 2) {
      // The previous string and its own first pixel.
      corrupt = code > nextCode;
      length = oldLength + 1;
      if (length <= room) {
        CopyString(out + pos, oldSource, oldLength, room);
        out[pos + oldLength] = *oldSource;
      } else {
        CopyString(out + pos, oldSource, room, room);
        leftover_ = true;
      }
    } else {
      spill();
      if (static_cast<unsigned>(code - clearCode) < 2) {
        if (!restartAfterClearOrEnd(code)) break;
        continue;
      }
      if (!undefinedZeroed_) {
        ZeroUndefinedEntries();
        undefinedZeroed_ = true;
      }
      DecodeCodeOnStack(code);
      reload();
      while (stackTop_ > 0 && pos < count) out[pos++] = stack_[--stackTop_];
      if (stackTop_ > 0) leftover_ = true;
      continue;
    }

    define(oldLength + 1);
    oldCode = code;
    oldSource = out + pos;
    oldLength = length;
    pos += std::min(length, room);
    if (corrupt) [[unlikely]] {
      spill();
      EnterIrregular();
    }
  }
  spill();
}

void TLzwDecoder::Finish() {
  // The request pops a pixel already decoded: one the buffer had no room
  // for, or one a table walk pushed before it failed.
  if (leftover_ || stackTop_ > 0) return;
  int code = ReadCode(codeWidth_);
  if (code < 0) return;
  if (code == clearCode_) {
    ReadFirstCodeAfterClear();
  } else if (code == endCode_) {
    SkipToTerminator();
  } else {
    if (!irregular_) SyncSuffixes();
    if (irregular_ && !undefinedZeroed_) ZeroUndefinedEntries();
    DecodeCodeOnStack(code);
  }
}

std::vector<int> InterlacedRowOrder(int height) {
  std::vector<int> order;
  order.reserve(static_cast<size_t>(height));
  int row = 0, pass = 0, step = 8;
  for (int i = 0; i < height; ++i) {
    order.push_back(row);
    row += step;
    while (row >= height) {
      if (pass > 0) step /= 2;
      ++pass;
      row = step / 2;
      if (step == 0 && row >= height) break;
    }
  }
  return order;
}

}  // namespace

void DeinterlaceRows(unsigned char* pixels, int width, int height) {
  if (!pixels || width <= 0 || height <= 1) return;
  const std::vector<int> order = InterlacedRowOrder(height);
  const size_t rowBytes = static_cast<size_t>(width);
  // Whole-row copies through two row buffers: a byte-wise swap costs
  // several times more on wide frames.
  std::vector<uint8_t> carried(rowBytes), displaced(rowBytes);
  std::vector<bool> placed(static_cast<size_t>(height), false);
  auto row = [&](int y) { return pixels + static_cast<size_t>(y) * rowBytes; };
  // Row k of the data belongs at display row order[k]; follow each cycle.
  for (int first = 0; first < height; ++first) {
    if (placed[first]) continue;
    placed[first] = true;
    if (order[first] == first) continue;
    std::memcpy(carried.data(), row(first), rowBytes);
    int k = first;
    for (;;) {
      int target = order[k];
      std::memcpy(displaced.data(), row(target), rowBytes);
      std::memcpy(row(target), carried.data(), rowBytes);
      carried.swap(displaced);
      placed[target] = true;
      k = target;
      if (k == first) break;
    }
  }
}

void DeinterlaceDeliveredRows(unsigned char* pixels, int width, int height, int64_t delivered) {
  if (!pixels || width <= 0 || height <= 1) return;
  const int64_t rows = (delivered + width - 1) / width;  // a partial last row is one
  if (rows >= height) {
    DeinterlaceRows(pixels, width, height);
    return;
  }
  // Only the rows that hold data move; the rows after them hold zeros and
  // are left untouched, so a frame cut short keeps its pages unmapped.
  const std::vector<int> order = InterlacedRowOrder(height);
  const size_t rowBytes = static_cast<size_t>(width);
  std::vector<uint8_t> data(pixels, pixels + static_cast<size_t>(rows) * rowBytes);
  std::memset(pixels, 0, data.size());
  for (int64_t k = 0; k < rows; ++k)
    std::memcpy(pixels + static_cast<size_t>(order[k]) * rowBytes, data.data() + static_cast<size_t>(k) * rowBytes,
                rowBytes);
}

namespace {

uint8_t FillValue(const TGIFSubImage& frame) {
  if (frame.TransparentFlag && frame.ControlExtension)
    return static_cast<uint8_t>(frame.ControlExtension->TransparentIndex());
  return 0;
}

// Pixels the data never reached get the fill value. A zero fill needs no
// writing: the buffer came zero-filled from the system, which maps its
// pages only when they are written, so a frame whose data stops early costs
// only what was decoded. Then the rows go to display order.
void FinishPixels(uint8_t* pixels, uint32_t count, uint32_t delivered, uint8_t fill, bool interlaced, int width,
                  int height) {
  if (!pixels) return;
  if (fill != 0 && delivered < count) std::memset(pixels + delivered, fill, count - delivered);
  if (!interlaced) return;
  if (fill == 0)
    DeinterlaceDeliveredRows(pixels, width, height, delivered);
  else
    DeinterlaceRows(pixels, width, height);
}

// Decodes from the source's position into pixels[0..count) (zero-filled);
// the pixels delivered. The source is synced on every way out.
uint32_t RunDecoder(TImageDataSource& source, uint8_t* pixels, uint32_t count, uint8_t fill,
                    TDecodeWarningSink* warnings) {
  uint8_t codeSize = 0;
  if (!source.ReadByte(codeSize)) {
    source.Sync();
    return 0;
  }
  if (codeSize >= 12) {
    // Codes would not fit the table: nothing is decoded.
    uint8_t length = 0;
    while (source.ReadByte(length) && length != 0) source.Skip(length);
    source.Sync();
    return 0;
  }

  // The tables are reused by the next frame of this thread; a nested decode
  // (from a warning handler) finds none and makes its own.
  thread_local std::unique_ptr<TLzwDecoder> spare;
  std::unique_ptr<TLzwDecoder> decoder = std::move(spare);
  if (!decoder) decoder = std::make_unique<TLzwDecoder>();
  decoder->Start(source, codeSize, warnings);
  try {
    try {
      decoder->Run(pixels, count);
    } catch (...) {
      decoder->RestoreFillAfterLastString(pixels, count, fill);
      decoder->Finish();
      throw;
    }
    decoder->RestoreFillAfterLastString(pixels, count, fill);
    decoder->Finish();
  } catch (...) {
    source.Sync();
    throw;
  }
  source.Sync();
  const uint32_t delivered = decoder->Written();
  spare = std::move(decoder);
  return delivered;
}

class TFrameWarnings final : public TDecodeWarningSink {
public:
  explicit TFrameWarnings(TGIFSubImage& frame) : frame_(frame) {}
  void Warning(const char* message) override { frame_.ReportWarning(1, message); }

private:
  TGIFSubImage& frame_;
};

void DecodeFrameTo(TGIFSubImage& frame, TStream& stream, std::span<const uint8_t> streamBytes,
                   TDecodeWarningSink* warnings) {
  frame.AllocatePixels();  // zero-filled
  TImageDataSource source(stream, streamBytes);
  const uint32_t delivered =
      RunDecoder(source, frame.PixelData(), static_cast<uint32_t>(frame.PixelDataSize()), FillValue(frame), warnings);
  FinishPixels(frame.PixelData(), static_cast<uint32_t>(frame.PixelDataSize()), delivered, FillValue(frame),
               frame.IsInterlaced(), frame.Width(), frame.Height());
}

}  // namespace

TFrameLayout DecodeLayout(const TGIFSubImage& frame) {
  return TFrameLayout{frame.Width(), frame.Height(), frame.IsInterlaced(), FillValue(frame)};
}

void DecodeFrame(TGIFSubImage& frame, TStream& stream, bool reportWarnings) {
  DecodeFrame(frame, stream, {}, reportWarnings);
}

void DecodeFrame(TGIFSubImage& frame, TStream& stream, TDecodeWarningSink& warnings) {
  DecodeFrameTo(frame, stream, {}, &warnings);
}

void DecodeFrame(TGIFSubImage& frame, TStream& stream, std::span<const uint8_t> streamBytes, bool reportWarnings) {
  TFrameWarnings warnings(frame);
  DecodeFrameTo(frame, stream, streamBytes, reportWarnings ? &warnings : nullptr);
}

void DecodeFrame(TGIFSubImage& frame, TStream& stream, std::span<const uint8_t> streamBytes,
                 TDecodeWarningSink& warnings) {
  DecodeFrameTo(frame, stream, streamBytes, &warnings);
}

TImageDataResult DecodeImageData(const uint8_t* memory, int64_t size, int64_t position, uint8_t* pixels,
                                 const TFrameLayout& layout, TDecodeWarningSink* warnings) {
  TImageDataSource source(memory, size, position);
  const uint32_t count = static_cast<uint32_t>(int64_t{layout.Width} * layout.Height);
  TImageDataResult result;
  try {
    const uint32_t delivered = RunDecoder(source, pixels, count, layout.Fill, warnings);
    FinishPixels(pixels, count, delivered, layout.Fill, layout.Interlaced, layout.Width, layout.Height);
  } catch (...) {
    result.Error = std::current_exception();
  }
  result.End = source.Position();
  return result;
}

}  // namespace pellux

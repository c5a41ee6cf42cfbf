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
constexpr int kPadding = 32;  // zero bytes after a sub-block's data for wide loads

// The bytes of the image data: straight from memory for a memory stream,
// else through the stream. Positions are tracked here and handed back to the
// stream by Sync.
class ImageDataSource {
public:
  explicit ImageDataSource(TStream& stream) : stream_(stream) {
    if (auto* memory = dynamic_cast<TMemoryStream*>(&stream)) {
      memory_ = memory->Memory();
      inMemory_ = true;
    }
    position_ = stream.Position();
    size_ = stream.Size();
  }

  bool ReadByte(uint8_t& value) {
    if (inMemory_) {
      if (position_ < 0 || position_ >= size_) return false;
      value = memory_[position_++];
      return true;
    }
    if (!TryReadByte(stream_, value)) return false;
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
    int64_t got = stream_.Read(buffer, count);
    position_ += std::max<int64_t>(got, 0);
    if (got != count) RaiseGIFError(gif_strings::sPrematureEnd);
  }

  void Skip(int count) {
    if (inMemory_)
      position_ += count;
    else
      position_ = stream_.Seek(count, TSeekOrigin::soCurrent);
  }

  void Sync() {
    if (inMemory_) stream_.SetPosition(position_);
  }

private:
  TStream& stream_;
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

class LzwDecoder {
public:
  // Prepares for one frame's data. The literal part of the table is kept
  // from the previous frame when the code size is the same.
  void Start(TGIFSubImage& frame, ImageDataSource& source, int codeSize) {
    frame_ = &frame;
    source_ = &source;
    if (codeSize != codeSize_) tableReady_ = false;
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
    acc_ = 0;
    accBits_ = bitsLeft_ = blockPos_ = blockLength_ = 0;
    oldSource_ = nullptr;
    oldLength_ = 0;
    stackTop_ = 0;
    std::memset(block_, 0, kPadding);
  }

  // Decodes into out[0..count), stopping early at the end code or the end of
  // the data.
  void Run(uint8_t* out, uint32_t count);
  // The one request after the pixels: consumes the end code (and the rest of
  // the data) unless a decoded string was left over.
  void Finish();

private:
  // Bits.
  int ReadCode(int width) {
    if (bitsLeft_ > width) {
      if (accBits_ < width) TopUp();
      int code = static_cast<int>(acc_ & ((1u << width) - 1));
      acc_ >>= width;
      accBits_ -= width;
      bitsLeft_ -= width;
      return code;
    }
    return ReadCodeSlow(width);
  }
  int ReadCodeSlow(int width);
  void TopUp() {
    acc_ |= Load64(block_ + blockPos_) << accBits_;
    blockPos_ += (63 - accBits_) >> 3;
    accBits_ |= 56;
  }
  bool Refill();
  void SkipToTerminator();
  void Warn(const char* message) { frame_->ReportWarning(1, message); }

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
  // After a clear code: the first code that is not a clear code, or < 0.
  int ReadFirstCodeAfterClear();

  TGIFSubImage* frame_ = nullptr;
  ImageDataSource* source_ = nullptr;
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

  uint64_t acc_ = 0;
  int accBits_ = 0;
  int bitsLeft_ = 0;  // valid bits in acc_ and block_ together
  int blockPos_ = 0;
  int blockLength_ = 0;
  uint8_t block_[kMaxSubBlock + kPadding];

  uint16_t prefix_[kTableSize];
  uint8_t suffix_[kTableSize];
  // Where each entry's string was written, for copying it again; literals
  // point into literals_.
  const uint8_t* entrySource_[kTableSize];
  uint16_t length_[kTableSize];
  uint8_t literals_[kTableSize / 2 + kPadding];
  const uint8_t* oldSource_ = nullptr;
  uint32_t oldLength_ = 0;

  uint8_t stack_[kStackSize];
  int stackTop_ = 0;
};

int LzwDecoder::ReadCodeSlow(int width) {
  if (resetPending_) {
    resetPending_ = false;
    return clearCode_;
  }
  if (bitsLeft_ <= width) {
    if (dataEnded_) {
      if (bitsLeft_ <= 0) Warn(gif_strings::sBitBufferUnderrun);
      return -1;
    }
    if (!Refill()) return -1;
    // Short sub-blocks: refill until the code's bits are in.
    while (bitsLeft_ < width && !dataEnded_)
      if (!Refill()) return -1;
  }
  if (accBits_ < width) TopUp();
  int code = static_cast<int>(acc_ & ((1u << width) - 1));
  acc_ >>= width;
  accBits_ -= width;
  bitsLeft_ -= width;
  return code;
}

bool LzwDecoder::Refill() {
  // Keep the bits not yet used; the rest of the accumulator is padding.
  TopUp();
  const int kept = std::max(bitsLeft_, 0);
  acc_ &= kept ? (uint64_t{1} << kept) - 1 : 0;
  accBits_ = kept;
  bitsLeft_ = kept;
  blockPos_ = blockLength_;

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
    if (count > 0) source_->Read(block_, count);
  }
  std::memset(block_ + count, 0, kPadding);
  blockLength_ = count;
  blockPos_ = 0;
  bitsLeft_ += 8 * count;
  return true;
}

void LzwDecoder::SkipToTerminator() {
  if (!terminatorSeen_) {
    uint8_t length = 0;
    while (source_->ReadByte(length) && length != 0) source_->Skip(length);
  }
  dataEnded_ = true;
  terminatorSeen_ = true;
}

void LzwDecoder::ResetTable() {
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
    tableReady_ = true;
  }
  // Entries from NextCode up are zeroed only when corrupt data makes the
  // table walk read them (see ZeroUndefinedEntries).
  codeWidth_ = codeSize_ + 1;
  codeLimit_ = 2 * clearCode_;
  nextCode_ = clearCode_ + 2;
  stackTop_ = 0;
}

void LzwDecoder::ZeroUndefinedEntries() {
  std::fill(prefix_ + nextCode_, prefix_ + kTableSize, 0);
  std::fill(suffix_ + nextCode_, suffix_ + kTableSize, 0);
}

int LzwDecoder::ReadFirstCodeAfterClear() {
  ResetTable();
  int code;
  do code = ReadCode(codeWidth_);
  while (code == clearCode_);
  firstChar_ = oldCode_ = code;
  return code;
}

void LzwDecoder::DecodeCodeOnStack(int code) {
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

void LzwDecoder::Run(uint8_t* out, uint32_t count) {
  // The hot state lives in locals; it goes back to the members around every
  // call that needs it there.
  uint64_t acc = acc_;
  int accBits = accBits_, bitsLeft = bitsLeft_, blockPos = blockPos_;
  int nextCode = nextCode_, codeWidth = codeWidth_, codeLimit = codeLimit_;
  const int clearCode = clearCode_;
  int oldCode = oldCode_;
  uint8_t firstChar = static_cast<uint8_t>(firstChar_);
  const uint8_t* oldSource = oldSource_;
  uint32_t oldLength = oldLength_;
  uint32_t pos = 0;
  auto spill = [&] {
    acc_ = acc;
    accBits_ = accBits;
    bitsLeft_ = bitsLeft;
    blockPos_ = blockPos;
    nextCode_ = nextCode;
    codeWidth_ = codeWidth;
    codeLimit_ = codeLimit;
    oldCode_ = oldCode;
    firstChar_ = firstChar;
  };
  auto reload = [&] {
    acc = acc_;
    accBits = accBits_;
    bitsLeft = bitsLeft_;
    blockPos = blockPos_;
    nextCode = nextCode_;
    codeWidth = codeWidth_;
    codeLimit = codeLimit_;
    oldCode = oldCode_;
    firstChar = static_cast<uint8_t>(firstChar_);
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
    reload();
    if (code < 0) return false;
    // A first code that is not a literal is written as its own value but
    // means something else to the table.
    irregular_ = code >= clearCode;
    undefinedZeroed_ = false;
    out[pos] = static_cast<uint8_t>(code);
    oldSource = out + pos;
    oldLength = 1;
    ++pos;
    return true;
  };

  while (pos < count) {
    int code;
    if (bitsLeft > codeWidth) [[likely]] {
      if (accBits < codeWidth) {
        acc |= Load64(block_ + blockPos) << accBits;
        blockPos += (63 - accBits) >> 3;
        accBits |= 56;
      }
      code = static_cast<int>(acc & ((1u << codeWidth) - 1));
      acc >>= codeWidth;
      accBits -= codeWidth;
      bitsLeft -= codeWidth;
    } else {
      spill();
      code = ReadCodeSlow(codeWidth);
      reload();
      if (code < 0) break;
    }

    const uint32_t room = count - pos;
    uint32_t length;
    uint8_t first;
    if (code < nextCode && !irregular_) [[likely]] {
      if (static_cast<unsigned>(code - clearCode) < 2) [[unlikely]] {
        spill();
        if (!restartAfterClearOrEnd(code)) break;
        continue;
      }
      const uint8_t* src = entrySource_[code];
      length = length_[code];
      first = *src;
      if (length <= room) [[likely]] {
        CopyString(out + pos, src, length, room);
      } else {
        CopyString(out + pos, src, room, room);
        leftover_ = true;
      }
    } else if (!irregular_) {
      // The previous string and its own first pixel.
      if (code > nextCode) {
        irregular_ = true;
        undefinedZeroed_ = false;
      }
      length = oldLength + 1;
      first = *oldSource;
      if (length <= room) {
        CopyString(out + pos, oldSource, oldLength, room);
        out[pos + oldLength] = firstChar;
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

    if (nextCode < kTableSize) {
      prefix_[nextCode] = static_cast<uint16_t>(oldCode);
      suffix_[nextCode] = first;
      entrySource_[nextCode] = oldSource;
      length_[nextCode] = static_cast<uint16_t>(oldLength + 1);
      ++nextCode;
      if (nextCode >= codeLimit && codeLimit <= kTableSize - 1) {
        codeLimit <<= 1;
        ++codeWidth;
      }
    }
    firstChar = first;
    oldCode = code;
    oldSource = out + pos;
    oldLength = length;
    pos += std::min(length, room);
  }
  spill();
}

void LzwDecoder::Finish() {
  if (leftover_) return;  // the request pops a pixel already decoded
  stackTop_ = 0;
  int code = ReadCode(codeWidth_);
  if (code < 0) return;
  if (code == clearCode_) {
    ReadFirstCodeAfterClear();
  } else if (code == endCode_) {
    SkipToTerminator();
  } else {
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
  std::vector<uint8_t> carried(rowBytes);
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
      std::swap_ranges(carried.begin(), carried.end(), row(target));
      placed[target] = true;
      k = target;
      if (k == first) break;
    }
  }
}

void DecodeFrame(TGIFSubImage& frame, TStream& stream) {
  frame.AllocatePixels();
  uint8_t* pixels = frame.PixelData();
  const uint32_t count = static_cast<uint32_t>(frame.PixelDataSize());
  uint8_t fill = 0;
  if (frame.TransparentFlag && frame.ControlExtension)
    fill = static_cast<uint8_t>(frame.ControlExtension->TransparentIndex());
  if (fill != 0 && pixels) std::memset(pixels, fill, count);

  ImageDataSource source(stream);
  uint8_t codeSize = 0;
  if (!source.ReadByte(codeSize)) {
    source.Sync();
    return;
  }
  if (codeSize >= 12) {
    // Codes would not fit the table: nothing is decoded.
    uint8_t length = 0;
    while (source.ReadByte(length) && length != 0) source.Skip(length);
    source.Sync();
    return;
  }

  // The tables are reused by the next frame of this thread; a nested decode
  // (from a warning handler) finds none and makes its own.
  thread_local std::unique_ptr<LzwDecoder> spare;
  std::unique_ptr<LzwDecoder> decoder = std::move(spare);
  if (!decoder) decoder = std::make_unique<LzwDecoder>();
  decoder->Start(frame, source, codeSize);
  try {
    try {
      decoder->Run(pixels, count);
    } catch (...) {
      decoder->Finish();
      throw;
    }
    decoder->Finish();
  } catch (...) {
    source.Sync();
    throw;
  }
  source.Sync();
  spare = std::move(decoder);
  if (frame.IsInterlaced()) DeinterlaceRows(pixels, frame.Width(), frame.Height());
}

}  // namespace pellux

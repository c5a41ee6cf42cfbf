#include "lzw_reference_decoder.h"

#include <cstring>
#include <stdexcept>

#include "platform/core/streams.h"

namespace pellux {

namespace {

struct TDecodeError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Two points the decoding leaves open are settled the way the real decoder
// settles them: bytes past a sub-block's data read as zero, and a request
// that still lacks bits after a refill (sub-blocks of one byte) refills
// again until it has them or the data ends. Code sizes of 12 and more
// decode nothing: the sub-blocks are skipped up to the terminator.
class TReferenceLzw {
public:
  TReferenceLzw(TStream& stream, TReferenceDecode& out) : stream_(stream), out_(out) {}

  void Decode(const TFrameLayout& layout) {
    const int64_t count = int64_t{layout.Width} * layout.Height;
    out_.Pixels.assign(static_cast<size_t>(count), layout.Fill);
    uint8_t codeSize = 0;
    if (stream_.Read(&codeSize, 1) != 1) return;
    if (codeSize >= 12) {
      uint8_t length = 0;
      while (stream_.Read(&length, 1) == 1 && length != 0) stream_.Seek(length, TSeekOrigin::soCurrent);
      return;
    }
    codeSize_ = codeSize;
    clearCode_ = 1 << codeSize;
    endCode_ = clearCode_ + 1;
    codeWidth_ = codeSize + 1;
    codeLimit_ = 2 * clearCode_;
    nextCode_ = clearCode_ + 2;

    try {
      FillPixels(layout);
    } catch (...) {
      NextPixel();  // the finishing request runs on the error's way out too
      throw;
    }
    NextPixel();
  }

private:
  void FillPixels(const TFrameLayout& layout) {
    uint8_t* pixels = out_.Pixels.data();
    if (!layout.Interlaced) {
      const int64_t count = int64_t{layout.Width} * layout.Height;
      for (int64_t i = 0; i < count; ++i) {
        const int v = NextPixel();
        if (v < 0) return;
        pixels[i] = static_cast<uint8_t>(v);
      }
      return;
    }
    int row = 0, pass = 0, step = 8;
    for (int n = 0; n < layout.Height; ++n) {
      for (int x = 0; x < layout.Width; ++x) {
        const int v = NextPixel();
        if (v < 0) return;
        pixels[int64_t{row} * layout.Width + x] = static_cast<uint8_t>(v);
      }
      row += step;
      while (row >= layout.Height) {
        if (pass > 0) step /= 2;
        ++pass;
        row = step / 2;
      }
    }
  }

  int NextPixel() {
    if (stackTop_ > 0) return stack_[--stackTop_];
    return DecodeNext();
  }

  void Push(int value) {
    if (stackTop_ >= kStackSize) throw TDecodeError("Circular decoder table entry");
    stack_[stackTop_++] = value;
  }

  int DecodeNext() {
    int code = ReadCode(codeWidth_);
    while (code >= 0) {
      if (code == clearCode_) {
        for (int i = 0; i < kTableSize; ++i) {
          prefix_[i] = 0;
          suffix_[i] = i < clearCode_ ? i : 0;
        }
        codeWidth_ = codeSize_ + 1;
        codeLimit_ = 2 * clearCode_;
        nextCode_ = clearCode_ + 2;
        stackTop_ = 0;
        do code = ReadCode(codeWidth_);
        while (code == clearCode_);
        firstChar_ = oldCode_ = code;
        return code;
      }
      if (code == endCode_) {
        if (!terminatorSeen_) {
          uint8_t length = 0;
          while (stream_.Read(&length, 1) == 1 && length != 0) stream_.Seek(length, TSeekOrigin::soCurrent);
        }
        dataEnded_ = terminatorSeen_ = true;
        return -2;
      }
      const int inCode = code;
      if (code >= nextCode_) {
        Push(firstChar_);
        code = oldCode_;
      }
      while (code >= clearCode_) {
        Push(suffix_[code]);
        if (prefix_[code] == code) throw TDecodeError("Circular decoder table entry");
        code = prefix_[code];
      }
      firstChar_ = suffix_[code];
      Push(firstChar_);
      if (nextCode_ <= kTableSize - 1) {
        prefix_[nextCode_] = oldCode_;
        suffix_[nextCode_] = firstChar_;
        ++nextCode_;
        if (nextCode_ >= codeLimit_ && codeLimit_ <= kTableSize - 1) {
          codeLimit_ *= 2;
          ++codeWidth_;
        }
      }
      oldCode_ = inCode;
      return stack_[--stackTop_];
    }
    return code;
  }

  int ReadCode(int width) {
    if (resetPending_) {
      resetPending_ = false;
      return clearCode_;
    }
    if (bitPos_ + width >= bitEnd_) {
      if (!Refill()) return -1;
      while (bitPos_ + width > bitEnd_ && !dataEnded_)
        if (!Refill()) return -1;
    }
    const int s = bitPos_ / 8, e = (bitPos_ + width) / 8;
    uint32_t value = bitBuffer_[s];
    if (e >= s + 1) value |= uint32_t{bitBuffer_[s + 1]} << 8;
    if (e >= s + 2) value |= uint32_t{bitBuffer_[s + 2]} << 16;
    value = (value >> (bitPos_ % 8)) & ((1u << width) - 1);
    bitPos_ += width;
    return static_cast<int>(value);
  }

  bool Refill() {
    if (dataEnded_) {
      if (bitPos_ >= bitEnd_) out_.Warnings.push_back("Decoder bit buffer under-run");
      return false;
    }
    bitBuffer_[0] = bitBuffer_[byteCount_ - 2];
    bitBuffer_[1] = bitBuffer_[byteCount_ - 1];
    uint8_t length = 0;
    if (stream_.Read(&length, 1) != 1) return false;
    int count = length;
    if (count == 0) dataEnded_ = terminatorSeen_ = true;
    if (count > 0 && count > stream_.Size() - stream_.Position()) {
      out_.Warnings.push_back("Premature end of data");
      count = static_cast<int>(stream_.Size() - stream_.Position());
    }
    if (count > 0 && stream_.Read(bitBuffer_ + 2, count) != count) throw TDecodeError("Premature end of data");
    std::memset(bitBuffer_ + 2 + count, 0, sizeof bitBuffer_ - 2 - static_cast<size_t>(count));
    byteCount_ = count + 2;
    bitPos_ = bitPos_ - bitEnd_ + 16;
    bitEnd_ = byteCount_ * 8;
    return true;
  }

  static constexpr int kTableSize = 4096;
  static constexpr int kStackSize = 8192;

  TStream& stream_;
  TReferenceDecode& out_;
  int codeSize_ = 0;
  int clearCode_ = 0, endCode_ = 0, codeWidth_ = 0, codeLimit_ = 0, nextCode_ = 0;
  int oldCode_ = 0, firstChar_ = 0;
  int prefix_[kTableSize] = {};
  int suffix_[kTableSize] = {};
  int stack_[kStackSize] = {};
  int stackTop_ = 0;
  uint8_t bitBuffer_[258 + 2] = {};  // two spare zero bytes for the widest read at the end
  int byteCount_ = 2, bitPos_ = 0, bitEnd_ = 0;
  bool resetPending_ = true, dataEnded_ = false, terminatorSeen_ = false;
};

}  // namespace

TReferenceDecode ReferenceDecode(const std::vector<uint8_t>& data, int64_t position, const TFrameLayout& layout) {
  TMemoryStream stream;
  stream.Write(data.data(), static_cast<int64_t>(data.size()));
  stream.SetPosition(position);
  TReferenceDecode result;
  TReferenceLzw decoder(stream, result);
  try {
    decoder.Decode(layout);
  } catch (const TDecodeError& e) {
    result.Error = e.what();
  }
  result.End = stream.Position();
  return result;
}

}  // namespace pellux

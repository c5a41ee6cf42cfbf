#include "tools/lib/gif_writer.h"

#include <algorithm>
#include <stdexcept>

namespace pellux {

namespace gif_writer {

void TCodePacker::Put(int code, int width) {
  acc_ |= static_cast<uint32_t>(code & ((1 << width) - 1)) << bits_;
  bits_ += width;
  while (bits_ >= 8) {
    bytes_.push_back(static_cast<uint8_t>(acc_));
    acc_ >>= 8;
    bits_ -= 8;
  }
}

std::vector<uint8_t> TCodePacker::Bytes() const {
  std::vector<uint8_t> bytes = bytes_;
  if (bits_ > 0) bytes.push_back(static_cast<uint8_t>(acc_));
  return bytes;
}

namespace {

// Follows the widths a reader uses: it defines one entry per code after the
// first code that follows a clear.
class TCodeEmitter {
public:
  explicit TCodeEmitter(int minCodeSize) : minCodeSize_(minCodeSize), clear_(1 << minCodeSize) { Reset(); }

  // Notes the code with the current width before updating it, since a change applies from the next
  // code on. With minCodeSize 2, the clear and the three codes after it use 3 bits; the third
  // brings next_ to 8, so the fourth uses 4 bits.
  void Emit(int code, std::vector<std::pair<int, int>>& out) {
    out.emplace_back(code, width_);
    if (code == clear_) {
      Reset();
      return;
    }
    if (!firstAfterClear_ && next_ < 4096) {
      ++next_;
      // The limit stops doubling at 4096, which holds the width at 12 bits.
      if (next_ >= limit_ && limit_ <= 4095) {
        limit_ <<= 1;
        ++width_;
      }
    }
    firstAfterClear_ = false;
  }

private:
  void Reset() {
    width_ = minCodeSize_ + 1;
    limit_ = 2 * clear_;
    next_ = clear_ + 2;
    firstAfterClear_ = true;
  }

  int minCodeSize_, clear_;
  int width_ = 0, limit_ = 0, next_ = 0;
  bool firstAfterClear_ = true;
};

}  // namespace

std::vector<std::pair<int, int>> LzwCodes(const std::vector<uint8_t>& pixels, int minCodeSize,
                                          const LzwOptions& options) {
  if (minCodeSize < 2 || minCodeSize > 11) throw std::invalid_argument("LZW minimum code size must be 2 to 11");
  const int clear = 1 << minCodeSize;
  const int end = clear + 1;
  std::vector<std::pair<int, int>> codes;
  TCodeEmitter emitter(minCodeSize);
  // (prefix code, pixel) -> code; -1 when absent.
  std::vector<int16_t> table(static_cast<size_t>(4096) * 256, -1);
  std::vector<size_t> used;
  int nextCode = clear + 2;
  auto resetTable = [&] {
    for (size_t slot : used) table[slot] = -1;
    used.clear();
    nextCode = clear + 2;
  };

  if (options.leadingClear) emitter.Emit(clear, codes);
  int current = -1;
  for (size_t i = 0; i < pixels.size(); ++i) {
    const int pixel = pixels[i];
    if (pixel >= clear) throw std::invalid_argument("pixel index does not fit the code size");
    if (options.clearEvery && i > 0 && i % options.clearEvery == 0 && current >= 0) {
      emitter.Emit(current, codes);
      emitter.Emit(clear, codes);
      resetTable();
      current = pixel;
      continue;
    }
    if (current < 0) {
      current = pixel;
      continue;
    }
    const size_t slot = static_cast<size_t>(current) * 256 + static_cast<size_t>(pixel);
    if (table[slot] >= 0) {
      current = table[slot];
      continue;
    }
    emitter.Emit(current, codes);
    if (nextCode < 4096) {
      table[slot] = static_cast<int16_t>(nextCode++);
      used.push_back(slot);
    }
    if (nextCode == 4096 && !options.deferredClear) {
      emitter.Emit(clear, codes);
      resetTable();
    }
    current = pixel;
  }
  if (current >= 0) emitter.Emit(current, codes);
  if (options.endCode) emitter.Emit(end, codes);
  return codes;
}

std::vector<uint8_t> LzwEncode(const std::vector<uint8_t>& pixels, int minCodeSize, const LzwOptions& options) {
  TCodePacker packer;
  for (auto [code, width] : LzwCodes(pixels, minCodeSize, options)) packer.Put(code, width);
  return packer.Bytes();
}

// Puts the rows in the order of the four passes: a height of 8 gives rows 0, 4, 2, 6, 1, 3, 5, 7.
// `pixels` must hold at least width * height values.
std::vector<uint8_t> InterlaceRows(const std::vector<uint8_t>& pixels, int width, int height) {
  std::vector<uint8_t> out;
  out.reserve(pixels.size());
  static constexpr int kStart[4] = {0, 4, 2, 1};
  static constexpr int kStep[4] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass)
    for (int y = kStart[pass]; y < height; y += kStep[pass])
      out.insert(out.end(), pixels.begin() + static_cast<ptrdiff_t>(y) * width,
                 pixels.begin() + static_cast<ptrdiff_t>(y + 1) * width);
  return out;
}

TGifBuilder& TGifBuilder::Header(std::string_view signature) {
  data_.insert(data_.end(), signature.begin(), signature.end());
  return *this;
}

TGifBuilder& TGifBuilder::Screen(uint16_t width, uint16_t height, uint8_t flags, uint8_t background, uint8_t aspect) {
  Word(width);
  Word(height);
  Byte(flags);
  Byte(background);
  return Byte(aspect);
}

namespace {

// The smallest power of two that holds the colours, and never less than two entries. 82 colours
// need 7 bits, a table of 128.
int TableSizeBits(size_t colors) {
  int bits = 1;
  while ((size_t{1} << bits) < colors) ++bits;
  return bits;
}

}  // namespace

TGifBuilder& TGifBuilder::ScreenWithColors(uint16_t width, uint16_t height, const std::vector<Rgb>& colors,
                                         uint8_t background) {
  const int bits = TableSizeBits(colors.size());
  Screen(width, height, static_cast<uint8_t>(0x80 | ((bits - 1) << 4) | (bits - 1)), background);
  return ColorTable(colors, 1 << bits);
}

TGifBuilder& TGifBuilder::ColorTable(const std::vector<Rgb>& colors, int entries) {
  for (int i = 0; i < entries; ++i) {
    Rgb c = i < static_cast<int>(colors.size()) ? colors[static_cast<size_t>(i)] : Rgb{};
    Byte(c.r);
    Byte(c.g);
    Byte(c.b);
  }
  return *this;
}

TGifBuilder& TGifBuilder::GraphicControl(uint8_t flags, uint16_t delay, uint8_t transparentIndex, uint8_t blockSize) {
  Byte(0x21);
  Byte(0xF9);
  Byte(blockSize);
  Byte(flags);
  Word(delay);
  Byte(transparentIndex);
  return Byte(0);
}


TGifBuilder& TGifBuilder::Comment(const std::vector<std::string>& lines) {
  Byte(0x21);
  Byte(0xFE);
  return TextSubBlocks(lines);
}

TGifBuilder& TGifBuilder::PlainText(const std::vector<std::string>& lines) {
  Byte(0x21);
  Byte(0x01);
  Byte(12);
  for (int i = 0; i < 12; ++i) Byte(0);
  return TextSubBlocks(lines);
}

TGifBuilder& TGifBuilder::Application(std::string_view identifier11,
                                    const std::vector<std::vector<uint8_t>>& subBlocks) {
  Byte(0x21);
  Byte(0xFF);
  Byte(static_cast<uint8_t>(identifier11.size()));
  data_.insert(data_.end(), identifier11.begin(), identifier11.end());
  for (const auto& block : subBlocks) {
    Byte(static_cast<uint8_t>(block.size()));
    Bytes(block);
  }
  return Byte(0);
}

TGifBuilder& TGifBuilder::Loop(uint16_t count, std::string_view identifier11) {
  return Application(identifier11, {{1, static_cast<uint8_t>(count), static_cast<uint8_t>(count >> 8)}});
}

TGifBuilder& TGifBuilder::ImageDescriptor(uint16_t left, uint16_t top, uint16_t width, uint16_t height,
                                        uint8_t flags) {
  Byte(0x2C);
  Word(left);
  Word(top);
  Word(width);
  Word(height);
  return Byte(flags);
}

TGifBuilder& TGifBuilder::Frame(uint16_t left, uint16_t top, uint16_t width, uint16_t height,
                              const std::vector<uint8_t>& pixels, int minCodeSize, bool interlaced,
                              const std::vector<Rgb>& localColors, int subBlockSize) {
  uint8_t flags = interlaced ? 0x40 : 0;
  int tableEntries = 0;
  if (!localColors.empty()) {
    const int bits = TableSizeBits(localColors.size());
    flags |= static_cast<uint8_t>(0x80 | (bits - 1));
    tableEntries = 1 << bits;
  }
  ImageDescriptor(left, top, width, height, flags);
  if (tableEntries) ColorTable(localColors, tableEntries);
  const std::vector<uint8_t> ordered = interlaced ? InterlaceRows(pixels, width, height) : pixels;
  return ImageData(static_cast<uint8_t>(minCodeSize), LzwEncode(ordered, minCodeSize), subBlockSize);
}

TGifBuilder& TGifBuilder::ImageData(uint8_t minCodeSize, const std::vector<uint8_t>& data, int subBlockSize,
                                  bool terminator) {
  Byte(minCodeSize);
  return SubBlocks(data, subBlockSize, terminator);
}

TGifBuilder& TGifBuilder::SubBlocks(const std::vector<uint8_t>& data, int subBlockSize, bool terminator) {
  subBlockSize = std::clamp(subBlockSize, 1, 255);
  for (size_t at = 0; at < data.size(); at += static_cast<size_t>(subBlockSize)) {
    const size_t n = std::min(static_cast<size_t>(subBlockSize), data.size() - at);
    Byte(static_cast<uint8_t>(n));
    data_.insert(data_.end(), data.begin() + static_cast<ptrdiff_t>(at),
                 data.begin() + static_cast<ptrdiff_t>(at + n));
  }
  if (terminator) Byte(0);
  return *this;
}

TGifBuilder& TGifBuilder::TextSubBlocks(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) SubBlocks(std::vector<uint8_t>(line.begin(), line.end()), 255, false);
  return Byte(0);
}

TGifBuilder& TGifBuilder::Trailer() { return Byte(0x3B); }

TGifBuilder& TGifBuilder::Byte(uint8_t value) {
  data_.push_back(value);
  return *this;
}

TGifBuilder& TGifBuilder::Bytes(const std::vector<uint8_t>& values) {
  data_.insert(data_.end(), values.begin(), values.end());
  return *this;
}

TGifBuilder& TGifBuilder::Word(uint16_t value) {
  Byte(static_cast<uint8_t>(value));
  return Byte(static_cast<uint8_t>(value >> 8));
}

TGifBuilder& TGifBuilder::Truncate(size_t size) {
  if (size < data_.size()) data_.resize(size);
  return *this;
}

}  // namespace gif_writer

}  // namespace pellux

#pragma once
// A small GIF writer for fixtures and the builder: well-formed streams from a
// few calls, and any deliberately malformed stream from the raw pieces
// (hand-picked LZW codes, odd sub-block sizes, truncation, stray bytes).
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pellux {

namespace gif_writer {

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
};

// LZW codes packed low bit first, as GIF stores them.
class TCodePacker {
public:
  void Put(int code, int width);
  // The packed bytes, the last partial byte included.
  std::vector<uint8_t> Bytes() const;

private:
  std::vector<uint8_t> bytes_;
  uint32_t acc_ = 0;
  int bits_ = 0;
};

struct LzwOptions {
  bool leadingClear = true;  // a clear code before the first pixel
  bool endCode = true;       // the end code after the last pixel
  // Emit a clear code (and restart the table) every this many pixels; 0 never.
  size_t clearEvery = 0;
  // Keep coding with a full table instead of clearing when it fills.
  bool deferredClear = false;
};

// The codes an encoder emits for `pixels` (each below 2^minCodeSize), with
// the width each is written at.
std::vector<std::pair<int, int>> LzwCodes(const std::vector<uint8_t>& pixels, int minCodeSize,
                                          const LzwOptions& options = {});
// The packed code stream (without sub-block framing).
std::vector<uint8_t> LzwEncode(const std::vector<uint8_t>& pixels, int minCodeSize, const LzwOptions& options = {});

// Rows of a display-order frame in the order an interlaced stream stores them.
std::vector<uint8_t> InterlaceRows(const std::vector<uint8_t>& pixels, int width, int height);

class TGifBuilder {
public:
  TGifBuilder& Header(std::string_view signature = "GIF89a");
  TGifBuilder& Screen(uint16_t width, uint16_t height, uint8_t flags = 0, uint8_t background = 0,
                     uint8_t aspect = 0);
  // A screen descriptor with a global table of these colours, padded with
  // black to the next power of two (at least 2).
  TGifBuilder& ScreenWithColors(uint16_t width, uint16_t height, const std::vector<Rgb>& colors,
                               uint8_t background = 0);
  // Just the table bytes, padded to `entries`.
  TGifBuilder& ColorTable(const std::vector<Rgb>& colors, int entries);

  TGifBuilder& GraphicControl(uint8_t flags, uint16_t delay, uint8_t transparentIndex, uint8_t blockSize = 4);
  TGifBuilder& Comment(const std::vector<std::string>& lines);
  TGifBuilder& PlainText(const std::vector<std::string>& lines);
  TGifBuilder& Application(std::string_view identifier11, const std::vector<std::vector<uint8_t>>& subBlocks);
  TGifBuilder& Loop(uint16_t count, std::string_view identifier11 = "NETSCAPE2.0");

  TGifBuilder& ImageDescriptor(uint16_t left, uint16_t top, uint16_t width, uint16_t height, uint8_t flags = 0);
  // A whole frame: descriptor (with local table when given), LZW data in
  // sub-blocks of `subBlockSize`, terminator. Pixels in display order.
  TGifBuilder& Frame(uint16_t left, uint16_t top, uint16_t width, uint16_t height,
                    const std::vector<uint8_t>& pixels, int minCodeSize = 8, bool interlaced = false,
                    const std::vector<Rgb>& localColors = {}, int subBlockSize = 255);
  // Code size byte, then the data in sub-blocks, then (optionally) the
  // terminator.
  TGifBuilder& ImageData(uint8_t minCodeSize, const std::vector<uint8_t>& data, int subBlockSize = 255,
                        bool terminator = true);
  // Data as sub-blocks of at most `subBlockSize`, then the terminator when asked.
  TGifBuilder& SubBlocks(const std::vector<uint8_t>& data, int subBlockSize = 255, bool terminator = true);
  // Each line as sub-blocks of at most 255 bytes, then the terminator.
  TGifBuilder& TextSubBlocks(const std::vector<std::string>& lines);
  TGifBuilder& Trailer();

  TGifBuilder& Byte(uint8_t value);
  TGifBuilder& Bytes(const std::vector<uint8_t>& values);
  TGifBuilder& Word(uint16_t value);

  const std::vector<uint8_t>& Data() const { return data_; }
  std::vector<uint8_t> Take() { return std::move(data_); }
  size_t Size() const { return data_.size(); }
  // Drops everything after the first `size` bytes.
  TGifBuilder& Truncate(size_t size);

private:
  std::vector<uint8_t> data_;
};

}  // namespace gif_writer

}  // namespace pellux

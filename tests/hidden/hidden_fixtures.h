#pragma once
// Small carriers for the hidden data tests, written with the GIF fixture
// writer, and the bit spreading the reader expects, done by hand.
#include <cstdint>
#include <vector>

#include "platform/core/streams.h"
#include "tools/lib/gif_writer.h"

namespace pellux {

namespace hidden_test {

using gif_writer::TGifBuilder;
using gif_writer::Rgb;

inline std::vector<Rgb> Grey(int count) {
  std::vector<Rgb> colors;
  for (int i = 0; i < count; ++i) colors.push_back(Rgb{uint8_t(i), uint8_t(i), uint8_t(i)});
  return colors;
}

// Pixel values whose low bits are the bytes' bits, `bits` per pixel, first
// bit highest; the other bits of each value come from `base`.
inline std::vector<uint8_t> SpreadBits(const std::vector<uint8_t>& bytes, int bits, uint8_t base) {
  std::vector<uint8_t> pixels;
  const int mask = (1 << bits) - 1;
  for (uint8_t byte : bytes)
    for (int shift = 8 - bits; shift >= 0; shift -= bits)
      pixels.push_back(static_cast<uint8_t>((base & ~mask) | ((byte >> shift) & mask)));
  return pixels;
}

// A one-frame GIF with a 256-entry grey global table.
inline std::vector<uint8_t> OneFrameGif(uint16_t width, uint16_t height, const std::vector<uint8_t>& pixels) {
  return TGifBuilder()
      .Header()
      .ScreenWithColors(width, height, Grey(256))
      .Frame(0, 0, width, height, pixels)
      .Trailer()
      .Take();
}

// A memory stream holding the bytes, positioned at 0.
struct TBytesStream : TMemoryStream {
  explicit TBytesStream(const std::vector<uint8_t>& bytes) {
    if (!bytes.empty()) WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    SetPosition(0);
  }
};

}  // namespace hidden_test

}  // namespace pellux

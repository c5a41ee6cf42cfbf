#include <algorithm>
#include "tools/demo/demo_picture.h"

// A 32 x 32 one-frame GIF89a written byte by byte: a two-colour table and
// a frame of colour 1 coded with 2-bit LZW codes.
std::vector<uint8_t> MakeDemoPicture() {
  std::vector<uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a', 32, 0, 32, 0, 0x80, 0, 0,
                              0x20, 0x40, 0xC0, 0xF0, 0xC0, 0x30};
  gif.insert(gif.end(), {0x2C, 0, 0, 0, 0, 32, 0, 32, 0, 0x00, 0x02});
  // 1024 pixels of index 1: clear, then codes that grow; easier stored as
  // uncompressed codes with a clear every few: code size 2 means 3-bit codes.
  std::vector<uint8_t> codes;
  uint32_t acc = 0;
  int bits = 0;
  auto put = [&](uint32_t code) {
    acc |= code << bits;
    bits += 3;
    while (bits >= 8) {
      codes.push_back(static_cast<uint8_t>(acc));
      acc >>= 8;
      bits -= 8;
    }
  };
  // Clear (4) before every pair of pixels keeps the code width at 3 bits.
  for (int i = 0; i < 1024; i += 2) {
    put(4);
    put(1);
    put(1);
  }
  put(5);
  if (bits > 0) codes.push_back(static_cast<uint8_t>(acc));
  for (size_t at = 0; at < codes.size(); at += 255) {
    size_t n = std::min<size_t>(255, codes.size() - at);
    gif.push_back(static_cast<uint8_t>(n));
    gif.insert(gif.end(), codes.begin() + static_cast<long>(at), codes.begin() + static_cast<long>(at + n));
  }
  gif.push_back(0);
  gif.push_back(0x3B);
  return gif;
}

#include "archive/lzrw1kh.h"

#include <algorithm>
#include <cstring>

namespace pellux {

uint16_t Decompress(const uint8_t* source, uint8_t* destination, uint16_t sourceSize) {
  // A stale stored flag with no bytes must not turn into a 65535-byte copy.
  if (sourceSize == 0) return 0;
  const uint32_t size = sourceSize;
  if (source[0] == kLzrwStoredFlag) {
    const uint32_t count = std::min<uint32_t>(size - 1, kLzrwBlockLimit);
    if (count > 0) std::memcpy(destination, source + 1, count);
    return static_cast<uint16_t>(count);
  }
  if (size < 3) return 0;

  uint32_t control = (uint32_t{source[1]} << 8) | source[2];
  int bitsLeft = 16;
  uint32_t p = 3;
  uint32_t o = 0;
  while (p < size) {
    if (bitsLeft == 0) {
      if (size - p < 2) break;
      control = (uint32_t{source[p]} << 8) | source[p + 1];
      p += 2;
      bitsLeft = 16;
      // A control word with nothing after it ends the block.
      if (p >= size) break;
    }
    if ((control & 0x8000) == 0) {
      if (o >= kLzrwBlockLimit) break;
      destination[o++] = source[p++];
    } else {
      if (size - p < 2) break;
      const uint32_t offset = (uint32_t{source[p]} << 4) | (source[p + 1] >> 4);
      if (offset == 0) {
        if (size - p < 4) break;
        const uint32_t count = ((uint32_t{source[p + 1]} << 8) | source[p + 2]) + 16;
        if (count > kLzrwBlockLimit - o) break;
        std::memset(destination + o, source[p + 3], count);
        p += 4;
        o += count;
      } else {
        const uint32_t length = (source[p + 1] & 0x0Fu) + 3;
        if (offset > o || length > kLzrwBlockLimit - o) break;
        // Byte by byte: a copy overlapping its own output repeats what it just wrote.
        for (uint32_t i = 0; i < length; ++i) destination[o + i] = destination[o - offset + i];
        p += 2;
        o += length;
      }
    }
    control = (control << 1) & 0xFFFF;
    --bitsLeft;
  }
  return static_cast<uint16_t>(o);
}

}  // namespace pellux

/*
 * Gives the GIF code its shared error, stream and size helpers. Failures here end in exceptions,
 * except in the single-byte reads, which leave the end of data to the caller.
 */
#include "gif/gif_unit.h"

#include "gif/gif_strings.h"

namespace pellux {

void RaiseGIFError(const std::string& message) { throw GIFException(message); }

void CheckCanvasSize(const char* what, int width, int height) {
  // Widened before multiplying, since 65535 x 65535 overflows 32 bits. The limit itself passes:
  // 8192 x 8192 is exactly 2^26.
  if (int64_t(width) * height <= kMaxCanvasPixels) return;
  RaiseGIFError(std::string(what) + " of " + std::to_string(width) + " x " + std::to_string(height) +
                " pixels is larger than the " + std::to_string(kMaxCanvasPixels) + " pixels a picture may have");
}

void ReadExact(TStream& stream, void* buffer, int64_t count) {
  if (count <= 0) return;
  if (stream.Read(buffer, count) != count) RaiseGIFError(gif_strings::sPrematureEnd);
}

bool TryReadByte(TStream& stream, uint8_t& value) {
  value = 0;
  return stream.Read(&value, 1) == 1;
}

uint8_t ReadByte(TStream& stream) {
  uint8_t value = 0;
  // The result is ignored because value is already 0 on failure; a caller that must tell a stored
  // 0 from the end needs TryReadByte.
  TryReadByte(stream, value);
  return value;
}

void WriteByte(TStream& stream, uint8_t value) { stream.Write(&value, 1); }

int BitsForColors(int count) {
  if (count <= 0) return 0;
  int bits = 1;
  while ((1 << bits) < count) ++bits;
  return bits;
}

int64_t AlignedRowBytes(int64_t width, int bits, int alignment) {
  // The mask needs a power-of-two alignment. Ten 1-bit pixels aligned to 32: 10 + 31 = 41, masked
  // to 32, gives 4 bytes.
  int64_t rowBits = width * bits + alignment - 1;
  rowBits &= ~static_cast<int64_t>(alignment - 1);
  return rowBits / 8;
}

HPALETTE CreateColorCubePalette() {
  static constexpr uint8_t kLevels[6] = {0, 51, 102, 153, 204, 255};
  PALETTEENTRY entries[216];
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b)
        entries[r * 36 + g * 6 + b] = PALETTEENTRY{kLevels[r], kLevels[g], kLevels[b], 0};
  HPALETTE palette = CreatePalette(entries, 216);
  CheckGdiCall(palette != nullptr);
  return palette;
}

}  // namespace pellux

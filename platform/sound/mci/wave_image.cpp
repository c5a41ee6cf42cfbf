/*
 * Walks the chunks of a RIFF WAVE image, keeps the first format and the first data chunk, and
 * writes them into a new image whose sizes match its bytes. Until the final copy the chunks are
 * only pointers into the caller's buffer; the result owns its bytes.
 */
#include "platform/sound/mci/wave_image.h"

#include <cstring>

namespace pellux::platform_sound {

namespace {
uint32_t Read32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
void Append32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void AppendChunk(std::vector<uint8_t>& out, const char* id, const uint8_t* data, uint32_t size) {
  out.insert(out.end(), id, id + 4);
  Append32(out, size);
  out.insert(out.end(), data, data + size);
  if (size & 1) out.push_back(0);
}
}  // namespace

std::optional<WaveImage> RebuildWave(const uint8_t* data, size_t size) {
  if (!data || size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0) return {};
  const uint8_t* fmt = nullptr;
  const uint8_t* samples = nullptr;
  uint32_t fmtSize = 0, samplesSize = 0;
  size_t at = 12;
  while (at + 8 <= size && !(fmt && samples)) {
    uint64_t chunk = Read32(data + at + 4);
    const uint8_t* body = data + at + 8;
    uint64_t present = size - (at + 8);
    // A chunk that claims 1000 bytes with 600 left in the buffer is kept as 600.
    uint32_t kept = static_cast<uint32_t>(chunk < present ? chunk : present);
    if (!fmt && std::memcmp(data + at, "fmt ", 4) == 0) {
      fmt = body;
      fmtSize = kept;
    } else if (!samples && std::memcmp(data + at, "data", 4) == 0) {
      samples = body;
      samplesSize = kept;
    }
    // Chunks are padded to even length: a 5-byte chunk at offset 12 puts the next at 12 + 8 + 5 +
    // 1 = 26. The claimed size is used, not the kept one.
    uint64_t next = at + 8 + chunk + (chunk & 1);
    if (next > size) break;
    at = static_cast<size_t>(next);
  }
  if (!fmt || fmtSize < 16 || !samples) return {};
  WaveImage image;
  // Counts everything after the RIFF size field: 16 format bytes and 5 data bytes give 42, and the
  // whole image is 8 more, 50.
  uint64_t riffSize = 4 + 8 + fmtSize + (fmtSize & 1) + 8 + samplesSize + (samplesSize & 1);
  image.bytes.reserve(static_cast<size_t>(riffSize + 8));
  image.bytes.insert(image.bytes.end(), {'R', 'I', 'F', 'F'});
  Append32(image.bytes, static_cast<uint32_t>(riffSize));
  image.bytes.insert(image.bytes.end(), {'W', 'A', 'V', 'E'});
  AppendChunk(image.bytes, "fmt ", fmt, fmtSize);
  AppendChunk(image.bytes, "data", samples, samplesSize);
  uint32_t bytesPerSecond = Read32(fmt + 8);
  // 88200 bytes at 176400 per second give 500 ms. The product is taken in 64 bits, and a zero rate
  // gives 0 instead of a division by zero.
  image.durationMilliseconds = bytesPerSecond ? static_cast<int64_t>(samplesSize) * 1000 / bytesPerSecond : 0;
  return image;
}

}  // namespace pellux::platform_sound

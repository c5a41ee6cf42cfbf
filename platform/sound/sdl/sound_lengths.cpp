/*
 * Measures sounds by walking their structure and leaving the samples alone. ReadWaveLength steps
 * through RIFF chunks and divides the data size by the frame size; ReadMpegAudioLength hops from
 * one frame header to the next, adding up durations converted to the output rate. Both return
 * empty when nothing measurable is found.
 */
#include "platform/sound/sdl/sound_lengths.h"

#include <cstring>

#include "platform/sound/sdl/sdl_sound.h"

namespace pellux {

namespace platform_sound {

namespace {

// Assembled byte by byte, so the pointer needs no alignment; the unsigned operands keep the shift
// by 24 out of the sign bit.
uint32_t Le32(const uint8_t* p) { return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24; }
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

struct MpegFrame {
  size_t bytes = 0;
  int samples = 0;
  int rate = 0;
};

// One frame header; empty for anything else (free-format frames included).
std::optional<MpegFrame> ReadMpegFrameHeader(const uint8_t* h) {
  if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0) return std::nullopt;
  int version = (h[1] >> 3) & 3;  // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
  // The layer bits count backwards: 3 is layer I, 1 is layer III, and 0, reserved, becomes 4 and
  // is refused below.
  int layer = 4 - ((h[1] >> 1) & 3);
  int bitrateIndex = h[2] >> 4, rateIndex = (h[2] >> 2) & 3, padding = (h[2] >> 1) & 1;
  if (version == 1 || layer == 4 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3) return std::nullopt;
  static const int kBitrates[5][14] = {
      {32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},  // MPEG-1 layer I
      {32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},     // MPEG-1 layer II
      {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},      // MPEG-1 layer III
      {32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},     // MPEG-2 layer I
      {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},          // MPEG-2 layers II, III
  };
  static const int kRates[3] = {44100, 48000, 32000};
  bool mpeg1 = version == 3;
  int table = mpeg1 ? layer - 1 : (layer == 1 ? 3 : 4);
  MpegFrame frame;
  int64_t bitrate = int64_t{kBitrates[table][bitrateIndex - 1]} * 1000;
  // The lower versions halve or quarter the rate: 44100 becomes 22050 for MPEG-2 and 11025 for
  // MPEG-2.5.
  frame.rate = kRates[rateIndex] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
  if (layer == 1) {
    frame.samples = 384;
    frame.bytes = static_cast<size_t>((12 * bitrate / frame.rate + padding) * 4);
  } else {
    frame.samples = layer == 3 && !mpeg1 ? 576 : 1152;
    // Layer III at 128 kbit/s and 44100 Hz: 144 * 128000 / 44100 gives 417 bytes, or 418 with
    // padding.
    frame.bytes = static_cast<size_t>(frame.samples / 8 * bitrate / frame.rate + padding);
  }
  return frame;
}

}  // namespace

std::optional<WaveLength> ReadWaveLength(const uint8_t* data, size_t size) {
  if (!data || size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0)
    return std::nullopt;
  uint16_t blockAlign = 0;
  uint32_t rate = 0;
  for (size_t at = 12; at + 8 <= size;) {
    uint64_t length = Le32(data + at + 4);
    const uint8_t* body = data + at + 8;
    uint64_t present = std::min<uint64_t>(length, size - at - 8);
    if (std::memcmp(data + at, "fmt ", 4) == 0 && present >= 16) {
      rate = Le32(body + 4);
      blockAlign = Le16(body + 12);
    } else if (std::memcmp(data + at, "data", 4) == 0) {
      // The format chunk must come before the data chunk, otherwise these are still zero. With a
      // frame size of 4, 176400 bytes make 44100 frames.
      if (blockAlign == 0 || rate == 0 || rate > 768000) return std::nullopt;
      return WaveLength{present / blockAlign, static_cast<int>(rate)};
    }
    // Chunks are padded to an even length: one of 5 bytes advances by 8 + 5 + 1 = 14.
    at += 8 + length + (length & 1);
  }
  return std::nullopt;
}

std::optional<uint64_t> ReadMpegAudioLength(const std::vector<uint8_t>& bytes) {
  size_t at = 0;
  if (bytes.size() >= 10 && std::memcmp(bytes.data(), "ID3", 3) == 0) {
    // The tag's size is 28 bits, 7 to a byte; a footer adds 10 more.
    uint64_t tag = (uint64_t{bytes[6]} & 0x7F) << 21 | (uint64_t{bytes[7]} & 0x7F) << 14 |
                   (uint64_t{bytes[8]} & 0x7F) << 7 | (uint64_t{bytes[9]} & 0x7F);
    tag += 10 + ((bytes[5] & 0x10) ? 10 : 0);
    if (tag > bytes.size()) return std::nullopt;
    at = static_cast<size_t>(tag);
  }
  uint64_t frames = 0;
  bool any = false;
  while (at + 4 <= bytes.size()) {
    std::optional<MpegFrame> frame = ReadMpegFrameHeader(bytes.data() + at);
    // Stops at the first thing that is not a frame, such as a trailing tag. The size check
    // guarantees that the walk moves forward.
    if (!frame || frame->bytes < 4) break;
    // Rounded down per frame: 1152 samples at 48000 Hz count as 1058 output frames.
    frames += uint64_t(frame->samples) * kOutputRate / static_cast<uint64_t>(frame->rate);
    any = true;
    at += frame->bytes;
  }
  if (!any) return std::nullopt;
  return frames;
}

}  // namespace platform_sound

}  // namespace pellux

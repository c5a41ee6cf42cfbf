#pragma once
// How long a sound plays, read from its headers without decoding it: enough
// to keep time for a sound whose decoder is missing.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace pellux {

namespace platform_sound {

// A RIFF WAVE image: frames at `rate` in its data chunk, the chunk cut at the
// end of the bytes. Empty when there is no format or data chunk.
struct WaveLength {
  uint64_t frames = 0;
  int rate = 0;
};
std::optional<WaveLength> ReadWaveLength(const uint8_t* data, size_t size);

// An MPEG audio file (an ID3v2 tag, then frames): its duration in frames at
// the output rate, counted over the frames that follow one another from the
// first. Empty when no frame is found there.
std::optional<uint64_t> ReadMpegAudioLength(const std::vector<uint8_t>& bytes);

}  // namespace platform_sound

}  // namespace pellux

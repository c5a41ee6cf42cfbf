#pragma once
// A WAV image rebuilt for the system's WAV player, which trusts the RIFF
// sizes it is given: only the format and data chunks, each cut to the bytes
// really present, so that the player never reads past the image.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace pellux::platform_sound {

struct WaveImage {
  std::vector<uint8_t> bytes;  // RIFF, WAVE, "fmt ", "data"
  int64_t durationMilliseconds = 0;
};

// Looks only within [data, data + size); nothing when there is no RIFF WAVE
// header, no format chunk of at least 16 bytes or no data chunk.
std::optional<WaveImage> RebuildWave(const uint8_t* data, size_t size);

}  // namespace pellux::platform_sound

#pragma once
// Sampled sound as a WAV file every browser decodes: 16-bit PCM.
#include <cstdint>
#include <vector>

namespace pellux {

// `interleaved`: stereo float frames in [-1, 1] (beyond is clipped).
std::vector<uint8_t> StereoPcmWave(const std::vector<float>& interleaved, int rate);

}  // namespace pellux

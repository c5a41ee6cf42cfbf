#pragma once
// Sampled sound as a WAV file every browser decodes: 16-bit PCM.
#include <cstdint>
#include <vector>

namespace pellux {

// `interleaved`: stereo float frames in [-1, 1] (beyond is clipped); one
// channel when both sides are the same.
std::vector<uint8_t> PcmWaveOfStereo(const std::vector<float>& interleaved, int rate);

}  // namespace pellux

#pragma once
// Rendered sound as MP3, the compressed kind every browser's Web Audio
// decodes, through FFmpeg's libraries loaded at run time. The file says
// in its gapless header how many samples the encoder put before and after
// the sound; browsers that honour it decode exactly the sound, and the
// timing lets a page find the sound's start in a decoder that does not.
#include <cstdint>
#include <string>
#include <vector>

namespace pellux {

struct TMp3Timing {
  int rate = 0;             // samples per second
  uint64_t length = 0;      // the sound as an honouring decoder gives it
  uint32_t priming = 0;     // samples before it when not dropped
  uint32_t trailing = 0;    // samples after it when not dropped
};

struct TMp3Sound {
  std::vector<uint8_t> bytes;
  TMp3Timing timing;
};

// Whether MP3 can be written here; `why` says what is missing when not.
bool Mp3EncodingAvailable(std::string& why);

// `interleaved`: stereo float frames in [-1, 1]; one channel when both sides
// are the same. Silence follows the sound up to a whole frame, which keeps
// what the encoder adds after it far shorter than what it puts before.
// std::runtime_error when encoding is not available or fails.
TMp3Sound Mp3OfStereo(const std::vector<float>& interleaved, int rate);

}  // namespace pellux
